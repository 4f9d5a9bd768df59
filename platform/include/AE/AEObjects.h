/* AEObjects.h - object specifiers: the records that name an object in another application by class,
 * key form, key data and container.
 *
 * Ownership: as in AEDataModel.h, every descriptor a call fills in belongs to the caller, who disposes
 * of it with AEDisposeDesc. */
#ifndef MACPLATFORM_AE_AEOBJECTS_H
#define MACPLATFORM_AE_AEOBJECTS_H

#include <AE/AEDataModel.h>

MP_EXTERN_C_BEGIN

/* Keywords of an object specifier record. */
enum { keyAEDesiredClass = 'want', keyAEKeyForm = 'form', keyAEKeyData = 'seld', keyAEContainer = 'from' };

/* Key forms. */
enum {
    formAbsolutePosition = 'indx',
    formRelativePosition = 'rele',
    formTest = 'test',
    formRange = 'rang',
    formPropertyID = 'prop',
    formName = 'name',
    formUniqueID = 'ID  ',
    formWhose = 'whos'
};

/* Ordinals (typeAbsoluteOrdinal) and special containers. */
enum {
    typeAbsoluteOrdinal = 'abso',
    typeRangeDescriptor = 'rang',
    typeCurrentContainer = 'ccnt',
    typeObjectBeingExamined = 'exmn',
    typeWhoseDescriptor = 'whos',
    kAEFirst = 'firs',
    kAELast = 'last',
    kAEMiddle = 'midd',
    kAEAny = 'any ',
    kAEAll = 'all ',
    kAENext = 'next',
    kAEPrevious = 'prev'
};

/* Common classes and properties. */
enum {
    cApplication = 'capp',
    cObject = 'cobj',
    cProperty = 'prop',
    cFile = 'file',
    cAlias = 'alis',
    cText = 'ctxt',
    pName = 'pnam',
    pClass = 'pcls'
};

/* An object specifier (typeObjectSpecifier, a record) of the given class in theContainer (the null
 * descriptor for the application itself), by keyForm and keyData, which are copied. With
 * disposeInputs the container and key data are disposed of, also when the call fails. */
MP_EXPORT OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* theContainer, DescType keyForm,
                                   AEDesc* keyData, Boolean disposeInputs, AEDesc* objSpecifier);

MP_EXTERN_C_END

#endif
