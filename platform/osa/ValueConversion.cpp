// ValueConversion.cpp - walks a result value (nested sequences included) into descriptors or text.
#include "osa/ValueConversion.h"

#include "osa/FileReferenceValue.h"

#include <AE/AEDescOwner.h>
#include <Carbon/Aliases.h>

#include <lua.hpp>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace osa {
namespace {

// Deep enough for any list a provider returns; stops a table that contains itself.
constexpr int kDepthLimit = 32;

// The length n of a table whose keys are exactly 1..n; -1 for any other table.
lua_Integer sequenceLength(lua_State* state, int index) {
    // lua_rawlen gives only a border, not a key count, so every key is walked. The table is a
    // sequence only if each key is an integer in 1..length and the number of keys equals length.
    // For {10, 20, 30} three keys pass and 3 is returned; {10, nil, 30} or a table with a key "x"
    // gives -1.
    lua_Integer length = static_cast<lua_Integer>(lua_rawlen(state, index));
    lua_Integer keys = 0;
    lua_pushnil(state);
    while (lua_next(state, index)) {
        // Pops the value so the key is on top for the check and for the next lua_next; on a bad
        // key the key is popped too, leaving the stack as it was.
        lua_pop(state, 1);
        if (!lua_isinteger(state, -1) || lua_tointeger(state, -1) < 1 || lua_tointeger(state, -1) > length) {
            lua_pop(state, 1);
            return -1;
        }
        ++keys;
    }
    return keys == length ? length : -1;
}

// The text is created as UTF-8 and then coerced to typeUnicodeText; a failed coercion, such as
// bytes that are not UTF-8, comes back as the returned status.
OSErr textDescriptor(const char* bytes, size_t length, AEDesc* result) {
    AEDescOwner utf8;
    OSErr status = AECreateDesc(typeUTF8Text, bytes, static_cast<Size>(length), utf8.initializeInto());
    if (status != noErr)
        return status;
    return AECoerceDesc(utf8.get(), typeUnicodeText, result);
}

OSErr aliasDescriptor(const std::string& path, AEDesc* result) {
    FSRef file;
    OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr);
    if (status != noErr)
        return static_cast<OSErr>(status);
    AliasHandle alias = nullptr;
    OSErr aliasStatus = FSNewAlias(nullptr, &file, &alias);
    if (aliasStatus != noErr || !alias)
        return aliasStatus != noErr ? OSAError(aliasStatus) : OSAError(errOSACantCoerce);
    // AECreateDesc copies the alias bytes, so the handle is disposed whether or not creation
    // succeeded.
    OSErr created = AECreateDesc(typeAlias, *alias, GetHandleSize(reinterpret_cast<Handle>(alias)), result);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return created;
}

OSAError toDescriptor(lua_State* state, int index, AEDesc* result, int depth) {
    // Made absolute because the table case pushes values while still using index; a relative index
    // like -1 would then point at the pushed item.
    index = lua_absindex(state, index);
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        return AECreateDesc(typeNull, nullptr, 0, result);
    case LUA_TBOOLEAN: {
        Boolean value = lua_toboolean(state, index) ? 1 : 0;
        return AECreateDesc(typeBoolean, &value, sizeof value, result);
    }
    case LUA_TNUMBER: {
        if (lua_isinteger(state, index)) {
            lua_Integer value = lua_tointeger(state, index);
            // Integers that fit in 32 bits become typeSInt32; 3000000000 exceeds INT32_MAX and
            // becomes typeSInt64.
            if (value >= INT32_MIN && value <= INT32_MAX) {
                SInt32 narrow = static_cast<SInt32>(value);
                return AECreateDesc(typeSInt32, &narrow, sizeof narrow, result);
            }
            SInt64 wide = value;
            return AECreateDesc(typeSInt64, &wide, sizeof wide, result);
        }
        double value = lua_tonumber(state, index);
        return AECreateDesc(typeIEEE64BitFloat, &value, sizeof value, result);
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char* bytes = lua_tolstring(state, index, &length);
        return textDescriptor(bytes, length, result) == noErr ? OSAError(noErr) : OSAError(errOSACantCoerce);
    }
    case LUA_TUSERDATA: {
        auto path = fileReferencePath(state, index);
        if (!path)
            return errOSACantCoerce;
        return aliasDescriptor(*path, result) == noErr ? OSAError(noErr) : OSAError(errOSACantCoerce);
    }
    case LUA_TTABLE: {
        // The outermost value has depth 0, so a table at the 33rd level of nesting is refused.
        if (depth >= kDepthLimit)
            return errOSACantCoerce;
        // Leaves room for the key and value that sequenceLength pushes and the item that
        // lua_rawgeti pushes; luaL_checkstack raises a Lua error if the stack cannot grow.
        luaL_checkstack(state, 4, "converting a list");
        lua_Integer length = sequenceLength(state, index);
        if (length < 0)
            return errOSACantCoerce;
        AEDescOwner list;
        OSErr status = AECreateList(nullptr, 0, false, list.initializeInto());
        if (status != noErr)
            return status;
        for (lua_Integer i = 1; i <= length; ++i) {
            lua_rawgeti(state, index, i);
            AEDescOwner item;
            // Items convert one level deeper; the item is popped before any return, so the stack
            // is balanced on failure too.
            OSAError itemStatus = toDescriptor(state, -1, item.get(), depth + 1);
            lua_pop(state, 1);
            if (itemStatus != noErr)
                return itemStatus;
            // AE lists and Lua sequences are both 1-based, so item i goes to position i; the list
            // moves into *result only after every item is stored.
            status = AEPutDesc(list.get(), static_cast<long>(i), item.get());
            if (status != noErr)
                return status;
        }
        *result = list.release();
        return noErr;
    }
    default:
        return errOSACantCoerce;
    }
}

// Integers print exactly through PRId64; other numbers use %.14g, which gives "0.1" for 0.1 and
// "1e+20" for 1e20.
void appendNumber(lua_State* state, int index, std::string* text) {
    char buffer[64];
    if (lua_isinteger(state, index)) {
        std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(lua_tointeger(state, index)));
    } else {
        // Non-finite values such as inf keep their %.14g form, since the isfinite test skips the
        // rewrite.
        double value = lua_tonumber(state, index);
        std::snprintf(buffer, sizeof buffer, "%.14g", value);
        // 42.0 stays recognisably a real number, as the language itself writes it.
        if (std::isfinite(value) && std::string(buffer).find_first_of(".eE") == std::string::npos)
            std::snprintf(buffer, sizeof buffer, "%.1f", value);
    }
    text->append(buffer);
}

// Wraps the bytes in double quotes and puts a backslash before each quote and backslash, so a"b
// becomes "a\"b"; every other byte, newline included, passes through unchanged.
void appendQuoted(const char* bytes, size_t length, std::string* text) {
    text->push_back('"');
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '"' || bytes[i] == '\\')
            text->push_back('\\');
        text->push_back(bytes[i]);
    }
    text->push_back('"');
}

// nested is false only for the outermost value, so a top-level string or path is written bare
// while the same value inside a list is quoted: {"a", 1.5, true} is written as {"a", 1.5, true}.
// On failure text keeps whatever was already appended.
OSAError toDisplayText(lua_State* state, int index, std::string* text, bool nested, int depth) {
    index = lua_absindex(state, index);
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        text->append("null");
        return noErr;
    case LUA_TBOOLEAN:
        text->append(lua_toboolean(state, index) ? "true" : "false");
        return noErr;
    case LUA_TNUMBER:
        appendNumber(state, index, text);
        return noErr;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* bytes = lua_tolstring(state, index, &length);
        if (nested)
            appendQuoted(bytes, length, text);
        else
            text->append(bytes, length);
        return noErr;
    }
    case LUA_TUSERDATA: {
        auto path = fileReferencePath(state, index);
        if (!path)
            return errOSACantCoerce;
        if (nested) {
            text->append("file ");
            appendQuoted(path->data(), path->size(), text);
        } else {
            text->append(*path);
        }
        return noErr;
    }
    case LUA_TTABLE: {
        if (depth >= kDepthLimit)
            return errOSACantCoerce;
        luaL_checkstack(state, 4, "displaying a list");
        lua_Integer length = sequenceLength(state, index);
        if (length < 0)
            return errOSACantCoerce;
        text->push_back('{');
        for (lua_Integer i = 1; i <= length; ++i) {
            if (i > 1)
                text->append(", ");
            lua_rawgeti(state, index, i);
            OSAError status = toDisplayText(state, -1, text, true, depth + 1);
            lua_pop(state, 1);
            if (status != noErr)
                return status;
        }
        text->push_back('}');
        return noErr;
    }
    default:
        return errOSACantCoerce;
    }
}

} // namespace

OSAError convertToDescriptor(lua_State* state, int index, AEDesc* result) {
    // Starts as the null descriptor, so disposing it is harmless when toDescriptor failed before
    // filling it in.
    AEDesc converted = {typeNull, nullptr};
    OSAError status = toDescriptor(state, index, &converted, 0);
    // On failure anything made is disposed and *result becomes the null descriptor, so a caller
    // never receives a partial value.
    if (status != noErr) {
        AEDisposeDesc(&converted);
        *result = {typeNull, nullptr};
        return status;
    }
    *result = converted;
    return noErr;
}

OSAError convertToDisplayText(lua_State* state, int index, std::string* text) {
    // Cleared before and after, so the caller gets either the whole text or an empty string, never
    // a partial list.
    text->clear();
    OSAError status = toDisplayText(state, index, text, false, 0);
    if (status != noErr)
        text->clear();
    return status;
}

} // namespace osa
