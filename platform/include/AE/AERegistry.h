/* AERegistry.h - the registry's names for the object classes, properties, parameter keywords,
 * descriptor types and enumerations that Apple events of the standard suites carry: the names plug-ins
 * use for command titles ('pnam') and for the object specifiers they send to other applications.
 *
 * Names that AEDataModel.h, AEObjects.h or AppleEvents.h already give are not repeated here. */
#ifndef MACPLATFORM_AE_AEREGISTRY_H
#define MACPLATFORM_AE_AEREGISTRY_H

#include <AE/AEDataModel.h>
#include <AE/AEObjects.h>
#include <AE/AppleEvents.h>

/* Enumerators have no linkage, so this block changes nothing for the values below, and the header
   compiles as C or C++ alike. */
MP_EXTERN_C_BEGIN

/* Object classes. */
enum {
    /* Each code is a four-character literal, and shorter words are padded with trailing spaces
       ('cha ', 'ldt '). The spaces are part of the value, so 'cha ' and 'cha' are different codes.
       The enumerations are anonymous, so every name lands in the enclosing scope next to those of
       AEObjects.h and AppleEvents.h, and a name already given there cannot be declared again here. */
    cArc = 'carc',
    cBoolean = 'bool',
    cCell = 'ccel',
    cChar = 'cha ',
    cColorTable = 'clrt',
    cColumn = 'ccol',
    cDocument = 'docu',
    cDrawingArea = 'cdrw',
    cEnumeration = 'enum',
    cEventIdentifier = 'evnt',
    cFixed = 'fixd',
    cGraphicLine = 'glin',
    cGraphicObject = 'cgob',
    cGraphicShape = 'cgsh',
    cGraphicText = 'cgtx',
    cGroupedGraphic = 'cpic',
    cInsertionLoc = 'insl',
    cInsertionPoint = 'cins',
    cIntlText = 'itxt',
    cKeyIdentifier = 'kyid',
    cLine = 'clin',
    cList = 'list',
    cLongDateTime = 'ldt ',
    cLongInteger = 'long',
    cMenu = 'cmnu',
    cMenuItem = 'cmen',
    cObjectSpecifier = 'obj ',
    cOval = 'covl',
    cParagraph = 'cpar',
    cPixel = 'cpxl',
    cPixelMap = 'cpix',
    cPolygon = 'cpgn',
    cReal = 'doub',
    cRecord = 'reco',
    cRectangle = 'crec',
    /* Some class codes equal descriptor types further down: cRGBColor and typeRGBColor are both
       'cRGB', and cPixelMap and typePixelMap are both 'cpix'. Equal values under different names
       are allowed in an enumeration. */
    cRGBColor = 'cRGB',
    cRoundedRectangle = 'crrc',
    cRow = 'crow',
    cSelection = 'csel',
    cShortInteger = 'shor',
    cSmallReal = 'sing',
    cString = 'TEXT',
    cStyledText = 'STXT',
    cTable = 'ctbl',
    cTextFlow = 'cflo',
    cTextStyles = 'tsty',
    cType = 'type',
    /* cVersion, pVersion and typeVersion all share 'vers'. A switch that mixes these enumerations
       cannot list two of them as separate cases, because that would be a duplicate case label. */
    cVersion = 'vers',
    cWindow = 'cwin',
    cWord = 'cwor'
};

/* Properties. */
enum {
    /* Many property codes equal a parameter keyword below: pBestType and keyAEBestType are both
       'pbst', and pBounds and keyAEBounds are both 'pbnd'. */
    pBestType = 'pbst',
    pBounds = 'pbnd',
    pColor = 'colr',
    pContents = 'pcnt',
    pDefaultType = 'deft',
    pFillColor = 'flcl',
    pFillPattern = 'flpt',
    pFont = 'font',
    pHasCloseBox = 'hclb',
    pHasTitleBar = 'ptit',
    /* This value is 'ID' followed by two spaces, the same value as keyAEID below and formUniqueID
       in AEObjects.h. */
    pID = 'ID  ',
    pIndex = 'pidx',
    pIsFloating = 'isfl',
    pIsFrontProcess = 'pisf',
    pIsModal = 'pmod',
    pIsModified = 'imod',
    pIsResizable = 'prsz',
    pIsStationeryPad = 'pspd',
    pIsZoomable = 'iszm',
    pIsZoomed = 'pzum',
    pItemNumber = 'itmn',
    pLength = 'leng',
    pPenColor = 'ppcl',
    pPenPattern = 'pppa',
    pPenWidth = 'ppwd',
    pPointSize = 'ptsz',
    pScriptTag = 'psct',
    pSelection = 'sele',
    pTextColor = 'ptxc',
    pTextFont = 'ptxf',
    pTextPointSize = 'ptps',
    pTextStyles = 'txst',
    pTransferMode = 'pptm',
    pVersion = 'vers',
    pVisible = 'pvis'
};

/* Keywords of parameters and of the records events carry. */
enum {
    keyAEAngle = 'kang',
    keyAEArcAngle = 'parc',
    keyAEBestType = 'pbst',
    keyAEBounds = 'pbnd',
    keyAECellList = 'kclt',
    keyAEClassID = 'clID',
    keyAEColor = 'colr',
    keyAEColorTable = 'cltb',
    keyAEData = 'data',
    keyAEDefaultType = 'deft',
    keyAEDescType = 'dstp',
    keyAEDestination = 'dest',
    keyAEElements = 'elms',
    keyAEEndPoint = 'pend',
    keyAEEventClass = 'evcl',
    keyAEEventID = 'evti',
    keyAEFile = 'kfil',
    keyAEFileType = 'fltp',
    keyAEFillColor = 'flcl',
    keyAEFillPattern = 'flpt',
    keyAEFont = 'font',
    keyAEID = 'ID  ',
    keyAEKeyForms = 'keyf',
    keyAEKeyword = 'kywd',
    keyAELevel = 'levl',
    /* Same value, 'pnam', as pName in AEObjects.h. */
    keyAEName = 'pnam',
    keyAENewElementLoc = 'pnel',
    keyAEObject = 'kobj',
    keyAEObjectClass = 'kocl',
    keyAEOffStyles = 'ofst',
    keyAEOnStyles = 'onst',
    keyAEParameters = 'prms',
    keyAEPenColor = 'ppcl',
    keyAEPenPattern = 'pppa',
    keyAEPenWidth = 'ppwd',
    keyAEPointList = 'ptlt',
    keyAEPointSize = 'ptsz',
    keyAEPosition = 'kpos',
    keyAEProperties = 'qpro',
    keyAEProperty = 'kprp',
    keyAEPropFlags = 'prfg',
    /* Shares 'prop' with formPropertyID and cProperty from AEObjects.h. */
    keyAEPropID = 'prop',
    keyAEProtection = 'ppro',
    keyAEResultInfo = 'rsin',
    keyAERotation = 'prot',
    keyAERowList = 'krls',
    keyAESaveOptions = 'savo',
    keyAEScale = 'pscl',
    keyAEScriptTag = 'psct',
    keyAEShowWhere = 'show',
    keyAEStartAngle = 'pang',
    keyAEStartPoint = 'pstp',
    keyAEStyles = 'ksty',
    keyAESuiteID = 'suit',
    keyAEText = 'ktxt',
    keyAETextColor = 'ptxc',
    keyAETextFont = 'ptxf',
    keyAETextPointSize = 'ptps',
    keyAETextStyles = 'txst',
    keyAETheText = 'thtx',
    keyAETransferMode = 'pptm',
    keyAETranslation = 'ptrs',
    keyAEUniformStyles = 'ustl',
    keyAEUpdateOn = 'pupd',
    keyAEUserTerm = 'utrm',
    keyAEWindow = 'wndw',
    keyAEWritingCode = 'wrcd'
};

/* Descriptor types beyond the basic ones. */
enum {
    /* Several of these repeat a class code under a type name: typeLongDateTime matches
       cLongDateTime ('ldt '), typeInsertionLoc matches cInsertionLoc ('insl') and typeTextStyles
       matches cTextStyles ('tsty'). */
    typeAEText = 'tTXT',
    typeBest = 'best',
    typeClassInfo = 'gcli',
    typeCString = 'cstr',
    typeDashStyle = 'tdas',
    typeElemInfo = 'elin',
    typeEncodedString = 'encs',
    typeEventInfo = 'evin',
    typeFixed = 'fixd',
    typeInsertionLoc = 'insl',
    typeIntlWritingCode = 'intl',
    typeLongDateTime = 'ldt ',
    typeParamInfo = 'pmin',
    typePixelMap = 'cpix',
    typePropInfo = 'pinf',
    typePString = 'pstr',
    typeQDPoint = 'QDpt',
    typeQDRectangle = 'qdrt',
    typeRGBColor = 'cRGB',
    typeRotation = 'trot',
    typeScrapStyles = 'styl',
    typeStyledUnicodeText = 'sutx',
    typeSuiteInfo = 'suin',
    typeTextStyles = 'tsty',
    typeVersion = 'vers'
};

/* Events of the miscellaneous-standards suite (kAEMiscStandards) and the core suite. */
enum {
    kAECopy = 'copy',
    /* 'cut' with one trailing space, which makes it four characters like the other event IDs. */
    kAECut = 'cut ',
    kAEDoScript = 'dosc',
    kAEMakeObjectsVisible = 'mvis',
    kAEPaste = 'past',
    kAERedo = 'redo',
    kAERevert = 'rvrt',
    kAESave = 'save',
    kAEUndo = 'undo'
};

/* Enumerations: where an element goes, how it compares, logical operators, text styles and
 * save options. */
enum {
    /* The five groups are separated only by blank lines and share one enumeration type, so the
       compiler does not keep a position value apart from a comparison, operator, style or save
       value. */
    kAEBefore = 'befo',
    kAEAfter = 'afte',
    kAEBeginning = 'bgng',
    kAEEnd = 'end ',
    kAEReplace = 'rplc',

    kAEBeginsWith = 'bgwt',
    kAEContains = 'cont',
    kAEEndsWith = 'ends',
    /* The operators are padded with spaces: '=   ' is the equals sign plus three spaces, and '>=
       ' is two characters plus two spaces. */
    kAEEquals = '=   ',
    kAEGreaterThan = '>   ',
    kAEGreaterThanEquals = '>=  ',
    kAELessThan = '<   ',
    kAELessThanEquals = '<=  ',

    kAEAND = 'AND ',
    kAEOR = 'OR  ',
    kAENOT = 'NOT ',

    kAEPlain = 'plan',
    kAEBold = 'bold',
    kAEItalic = 'ital',
    kAEUnderline = 'undl',
    kAEOutline = 'outl',
    kAEShadow = 'shad',
    kAECondensed = 'cond',
    kAEExpanded = 'pexp',

    /* Padded the same way, 'no  ' with two trailing spaces. */
    kAEYes = 'yes ',
    kAENo = 'no  ',
    kAEAsk = 'ask '
};

/* Closes the block opened before the class codes. */
MP_EXTERN_C_END

#endif
