// ScriptingComponent.cpp - the OSA entry points (no language yet: no component can be opened).
#include <OSA/OSA.h>

extern "C" {

ComponentInstance OpenDefaultComponent(OSType, OSType) { return nullptr; }
OSErr CloseComponent(ComponentInstance) { return badComponentInstance; }
OSAError OSALoadFile(ComponentInstance, const FSRef*, Boolean*, SInt32, OSAID*) { return badComponentInstance; }
OSAError OSALoad(ComponentInstance, const AEDesc*, SInt32, OSAID*) { return badComponentInstance; }
OSAError OSACompile(ComponentInstance, const AEDesc*, SInt32, OSAID*) { return badComponentInstance; }
OSAError OSAExecute(ComponentInstance, OSAID, OSAID, SInt32, OSAID*) { return badComponentInstance; }
OSAError OSADisplay(ComponentInstance, OSAID, DescType, SInt32, AEDesc*) { return badComponentInstance; }
OSAError OSACoerceToDesc(ComponentInstance, OSAID, DescType, SInt32, AEDesc*) { return badComponentInstance; }
OSAError OSAScriptError(ComponentInstance, OSType, DescType, AEDesc*) { return badComponentInstance; }
OSAError OSADispose(ComponentInstance, OSAID) { return badComponentInstance; }
}
