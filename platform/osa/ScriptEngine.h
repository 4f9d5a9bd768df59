// ScriptEngine.h - one Lua state per component instance: compiled scripts, result values and the last error.
#pragma once

#include <OSA/OSA.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct lua_State;

namespace osa {

struct ScriptError {
    OSAError number = noErr;
    std::string message;      // with the script's name and line, as the language gives it
    std::string briefMessage; // the message alone
};

// Scripts and values live in the state's registry and are named by registry references. Every call
// returns an OSA status and never lets a language error or a C++ exception escape.
class ScriptEngine {
  public:
    static constexpr int kNoValue = -2; // the same as the language's "no reference"

    // Nothing when the state cannot be made.
    static std::unique_ptr<ScriptEngine> create();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Compiles source text (never precompiled chunks: errOSACorruptData) into a reference.
    // errOSAScriptError with lastError() set when it does not compile.
    OSAError compile(std::string_view source, const std::string& scriptName, int* scriptReference);

    // Runs the compiled script in a fresh environment; *valueReference is the reference of its first
    // result, or kNoValue when it returned nothing or nil.
    OSAError execute(int scriptReference, int* valueReference);

    // The value's descriptor (see OSACoerceToDesc) and its display text (see OSADisplay).
    OSAError descriptorOf(int valueReference, AEDesc* result);
    OSAError displayTextOf(int valueReference, std::string* text);

    void release(int reference);
    const ScriptError& lastError() const { return m_lastError; }

  private:
    explicit ScriptEngine(lua_State* state);
    static void* allocate(void* self, void* block, size_t oldSize, size_t newSize);
    // Runs `body` in protected mode; a language error or a thrown exception becomes `failure`.
    template <typename Body> OSAError protect(Body&& body, OSAError failure);
    void recordError(OSAError number, std::string message);

    lua_State* m_state = nullptr;
    size_t m_allocatedBytes = 0;
    ScriptError m_lastError;
};

} // namespace osa
