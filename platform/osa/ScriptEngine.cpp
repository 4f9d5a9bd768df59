// ScriptEngine.cpp - compiling once into the registry, running in a fresh sandbox, turning failures into OSA
// errors.
#include "osa/ScriptEngine.h"

#include "osa/ScriptSandbox.h"
#include "osa/ValueConversion.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

namespace osa {
namespace {

// Scripts come from the agent's bundle, but one that builds an endless table must not take the agent's
// memory with it: beyond this the allocator refuses and the script fails with a memory error.
constexpr size_t kMemoryLimit = 256 * 1024 * 1024;

// "name:12: message" -> "message"; anything else stays as it is.
std::string briefMessageOf(const std::string& message) {
    // Tries each colon in turn for the pattern colon, digits, colon, space: in "main:12: boom" the
    // first colon is at 4, digits run from 5 to 6 and ": " starts at 7, so the result is the text
    // from 9, "boom". A colon that is itself followed by ": " stops the search, so "reason: x:3:
    // y" comes back whole.
    size_t colon = message.find(':');
    while (colon != std::string::npos) {
        size_t digits = colon + 1;
        while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9')
            ++digits;
        // At least one digit is required, so "a:: b" is not mistaken for a line number.
        if (digits > colon + 1 && message.compare(digits, 2, ": ") == 0)
            return message.substr(digits + 2);
        if (message.compare(colon, 2, ": ") == 0 || message[colon] == '\n')
            break;
        colon = message.find(':', colon + 1);
    }
    return message;
}

// A plain C function cannot carry a lambda, so the body's address travels to the trampoline as a
// light userdata argument and is called from inside the protected call.
template <typename Body> struct ProtectedCall {
    Body* body;
    static int trampoline(lua_State* state) {
        // Argument 1 is the light userdata that protect pushed; it points at a ProtectedCall on
        // protect's own stack frame, which lives until lua_pcall returns.
        auto* call = static_cast<ProtectedCall*>(lua_touserdata(state, 1));
        // The body starts on an empty stack, so its own indices do not count the userdata.
        lua_settop(state, 0);
        // Whatever count the body returns is dropped, because protect asks lua_pcall for no
        // results.
        return (*call->body)(state);
    }
};

} // namespace

std::unique_ptr<ScriptEngine> ScriptEngine::create() {
    // The constructor is private and the state does not exist yet; nothrow makes an allocation
    // failure come back as nullptr instead of throwing.
    std::unique_ptr<ScriptEngine> engine(new (std::nothrow) ScriptEngine(nullptr));
    if (!engine)
        return nullptr;
    // The engine is the allocator's user data, so every block the state allocates is counted in
    // m_allocatedBytes; this is why the engine must exist before the state.
    engine->m_state = lua_newstate(&ScriptEngine::allocate, engine.get());
    if (!engine->m_state)
        return nullptr;
    // Opening the libraries can raise a memory error, so it runs in protected mode; on failure the
    // unique_ptr destroys the engine, which closes the half-built state.
    OSAError status = engine->protect(
        [](lua_State* state) {
            installStandardLibraries(state);
            return 0;
        },
        errOSASystemError);
    if (status != noErr)
        return nullptr;
    return engine;
}

ScriptEngine::ScriptEngine(lua_State* state) : m_state(state) {}

ScriptEngine::~ScriptEngine() {
    if (m_state)
        lua_close(m_state);
}

// Lua's allocator contract: a null block means oldSize holds a type tag, not a size, so nothing is
// counted as previous. A size of zero frees, and returning null refuses the request, which Lua
// reports as a memory error.
void* ScriptEngine::allocate(void* self, void* block, size_t oldSize, size_t newSize) {
    auto* engine = static_cast<ScriptEngine*>(self);
    size_t previous = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        engine->m_allocatedBytes -= previous;
        return nullptr;
    }
    // Only growth is checked, so shrinking always succeeds even above the limit. With 255 MiB
    // counted, growing a 1 MiB block to 2 MiB gives 255 - 1 + 2 = 256 MiB, which is allowed;
    // growing it to 3 MiB is refused.
    if (newSize > previous && engine->m_allocatedBytes - previous + newSize > kMemoryLimit)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    // The count changes only when realloc succeeds; on failure the old block stays valid and still
    // counted.
    if (grown)
        engine->m_allocatedBytes = engine->m_allocatedBytes - previous + newSize;
    return grown;
}

template <typename Body> OSAError ScriptEngine::protect(Body&& body, OSAError failure) {
    ProtectedCall<std::remove_reference_t<Body>> call{&body};
    // The stack height is restored to this on every exit, so callers see no leftover values.
    int top = lua_gettop(m_state);
    // This early return records no error, so lastError keeps whatever it held before.
    if (!lua_checkstack(m_state, 2))
        return errOSASystemError;
    lua_pushcfunction(m_state, &decltype(call)::trampoline);
    lua_pushlightuserdata(m_state, &call);
    int status;
    try {
        // No message handler is given, so a failure leaves the raw error object on the stack with
        // no traceback.
        status = lua_pcall(m_state, 1, 0, 0);
    } catch (...) {
        // Only the language's own unwinding is caught inside; anything else lands here.
        lua_settop(m_state, top);
        recordError(errOSASystemError, "internal failure of the scripting component");
        return errOSASystemError;
    }
    if (status == LUA_OK) {
        lua_settop(m_state, top);
        return noErr;
    }
    // The type is checked first because an error object need not be a string; a table or nil
    // becomes "unknown error".
    const char* text = lua_type(m_state, -1) == LUA_TSTRING ? lua_tostring(m_state, -1) : nullptr;
    std::string message = status == LUA_ERRMEM ? "not enough memory" : (text ? text : "unknown error");
    lua_settop(m_state, top);
    // A memory error is always reported as errOSASystemError, whatever `failure` the caller asked
    // for.
    recordError(status == LUA_ERRMEM ? errOSASystemError : failure, message);
    return status == LUA_ERRMEM ? errOSASystemError : failure;
}

void ScriptEngine::recordError(OSAError number, std::string message) {
    m_lastError.number = number;
    // The brief message must be taken before `message` is moved into place, or it would be
    // computed from a moved-from string.
    m_lastError.briefMessage = briefMessageOf(message);
    m_lastError.message = std::move(message);
}

OSAError ScriptEngine::compile(std::string_view source, const std::string& scriptName, int* scriptReference) {
    *scriptReference = kNoValue;
    // Binary chunks begin with LUA_SIGNATURE. The "t" mode further down would also refuse them,
    // but this check gives them their own status, errOSACorruptData.
    if (source.substr(0, std::strlen(LUA_SIGNATURE)) == LUA_SIGNATURE) {
        recordError(errOSACorruptData,
                    scriptName + ": precompiled scripts are not accepted, only source text");
        return errOSACorruptData;
    }
    std::string text(source);
    // A first line "#!..." is allowed, as the stand-alone interpreter allows it; "--" keeps the line count.
    if (!text.empty() && text[0] == '#')
        text.replace(0, 1, "--");
    // The "=" prefix makes Lua use the name as it stands in error messages, so they read
    // "name:line: message", the form briefMessageOf strips.
    std::string chunkName = "=" + scriptName;
    OSAError compileStatus = noErr;
    std::string compileMessage;
    OSAError status = protect(
        [&](lua_State* state) {
            // A failed load is not raised: the body records the status and returns normally, so
            // protect reports success and compile then records the compile error with
            // errOSAScriptError instead of protect's errOSASystemError.
            int loaded = luaL_loadbufferx(state, text.data(), text.size(), chunkName.c_str(), "t");
            if (loaded != LUA_OK) {
                compileStatus =
                    loaded == LUA_ERRMEM ? OSAError(errOSASystemError) : OSAError(errOSAScriptError);
                // The message is copied here because protect clears the stack before returning.
                compileMessage = lua_tostring(state, -1) ? lua_tostring(state, -1) : "does not compile";
                return 0;
            }
            *scriptReference = luaL_ref(state, LUA_REGISTRYINDEX);
            return 0;
        },
        errOSASystemError);
    if (status != noErr)
        return status;
    if (compileStatus != noErr) {
        recordError(compileStatus, compileMessage);
        return compileStatus;
    }
    return noErr;
}

OSAError ScriptEngine::execute(int scriptReference, int* valueReference) {
    *valueReference = kNoValue;
    ScriptError raised;
    OSAError status = protect(
        [&](lua_State* state) {
            // An unknown reference such as kNoValue pushes nil and lands here, which protect turns
            // into errOSASystemError.
            if (lua_rawgeti(state, LUA_REGISTRYINDEX, scriptReference) != LUA_TFUNCTION)
                return luaL_error(state, "not a compiled script");
            // The main chunk's one upvalue is _ENV: each run gets new globals, so nothing a run leaves
            // behind is seen by the next.
            pushFreshEnvironment(state);
            // The environment at the top of the stack replaces the function's first upvalue and is
            // popped, leaving the function alone on the stack for the call.
            lua_setupvalue(state, -2, 1);
            // The inner pcall catches the script's own errors, so they are told apart from engine
            // failures, which reach protect instead.
            if (lua_pcall(state, 0, 1, 0) != LUA_OK) {
                describeRaisedError(state, -1, &raised.number, &raised.message);
                return 0;
            }
            // A nil first result leaves *valueReference at kNoValue, so no registry slot is taken.
            if (!lua_isnil(state, -1))
                *valueReference = luaL_ref(state, LUA_REGISTRYINDEX);
            return 0;
        },
        errOSASystemError);
    if (status != noErr)
        return status;
    if (raised.number != noErr) {
        recordError(raised.number, raised.message);
        // The caller always receives errOSAScriptError; a number the script raised in a table is
        // available only through lastError.
        return errOSAScriptError;
    }
    return noErr;
}

OSAError ScriptEngine::descriptorOf(int valueReference, AEDesc* result) {
    OSAError conversion = noErr;
    OSAError status = protect(
        [&](lua_State* state) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, valueReference);
            // The converter's status is kept apart from protect's, and is returned only when
            // protect itself succeeded.
            conversion = convertToDescriptor(state, lua_gettop(state), result);
            return 0;
        },
        errOSASystemError);
    return status != noErr ? status : conversion;
}

OSAError ScriptEngine::displayTextOf(int valueReference, std::string* text) {
    OSAError conversion = noErr;
    OSAError status = protect(
        [&](lua_State* state) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, valueReference);
            conversion = convertToDisplayText(state, lua_gettop(state), text);
            return 0;
        },
        errOSASystemError);
    return status != noErr ? status : conversion;
}

// A kNoValue reference is skipped. Other failures are not reported, since the status from protect
// is discarded.
void ScriptEngine::release(int reference) {
    if (reference == kNoValue)
        return;
    protect(
        [reference](lua_State* state) {
            luaL_unref(state, LUA_REGISTRYINDEX, reference);
            return 0;
        },
        errOSASystemError);
}

} // namespace osa
