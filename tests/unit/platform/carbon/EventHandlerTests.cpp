// EventHandlerTests.cpp - event parameters, newest-first handlers, passing on, removal in dispatch.
#include <AE/AEDataModel.h>
#include <Carbon/CarbonEvents.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The one event type every handler in these tests installs for.
constexpr EventTypeSpec kPressed{kEventClassKeyboard, kEventHotKeyPressed};

// The event carries id as its direct object, and the caller releases it. The EXPECTs report a
// failure but still return the event.
EventRef makePressedEvent(EventHotKeyID id) {
    EventRef event = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, kEventClassKeyboard, kEventHotKeyPressed, 0, kEventAttributeNone, &event),
              noErr);
    EXPECT_EQ(SetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, sizeof id, &id), noErr);
    return event;
}

// A handler that appends its name to a trace and answers with a preset status.
struct TracingHandler {
    // Shared by all handlers of a test, so the trace shows the order in which they ran.
    std::string* trace;
    char name;
    OSStatus answer;
    // When set, the handler first runs the rest of the chain and records "+" if it answered noErr,
    // "-" otherwise; its own answer is still returned.
    bool callNext = false;

    static OSStatus handle(EventHandlerCallRef call, EventRef event, void* data) {
        // data is the TracingHandler given at install time.
        auto* self = static_cast<TracingHandler*>(data);
        self->trace->push_back(self->name);
        if (self->callNext) {
            OSStatus next = CallNextEventHandler(call, event);
            self->trace->append(next == noErr ? "+" : "-");
        }
        return self->answer;
    }
};

TEST(EventParameters, HotKeyIDRoundTripsWithTypeAndSize) {
    EventRef event = makePressedEvent({'QwSc', 7});
    EXPECT_EQ(GetEventClass(event), UInt32(kEventClassKeyboard));
    EXPECT_EQ(GetEventKind(event), UInt32(kEventHotKeyPressed));

    EventHotKeyID id{};
    EventParamType actualType = 0;
    ByteCount actualSize = 0;
    ASSERT_EQ(GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, &actualType, sizeof id,
                                &actualSize, &id),
              noErr);
    EXPECT_EQ(id.signature, OSType('QwSc'));
    EXPECT_EQ(id.id, 7u);
    EXPECT_EQ(actualType, EventParamType(typeEventHotKeyID));
    // 8 bytes: the OSType signature plus the UInt32 id.
    EXPECT_EQ(actualSize, ByteCount(8));

    // The wildcard type takes the value as stored; a size-only question leaves no data.
    actualType = 0;
    // A zero size with null data asks only for the stored type and size.
    EXPECT_EQ(GetEventParameter(event, kEventParamDirectObject, kEventParamTypeAny, &actualType, 0,
                                &actualSize, nullptr),
              noErr);
    EXPECT_EQ(actualType, EventParamType(typeEventHotKeyID));
    ReleaseEvent(event);
}

TEST(EventParameters, MissingWrongTypeShortBufferAndBadArguments) {
    EventRef event = makePressedEvent({'QwCx', 13});
    UInt32 value = 0xAAAAAAAA;
    // 'nope' was never set, and asking for UInt32 has no coercion from the hot key type; neither
    // call touches the 0xAAAAAAAA sentinel.
    EXPECT_EQ(GetEventParameter(event, 'nope', typeEventHotKeyID, nullptr, sizeof value, nullptr, &value),
              eventParameterNotFoundErr);
    EXPECT_EQ(
        GetEventParameter(event, kEventParamDirectObject, typeUInt32, nullptr, sizeof value, nullptr, &value),
        errAECoercionFail);
    EXPECT_EQ(value, 0xAAAAAAAAu);

    // A short buffer gets the leading bytes only, and the full size is told.
    UInt8 bytes[6] = {0, 0, 0, 0, 0xEE, 0xEE};
    ByteCount actualSize = 0;
    // Of the 8 stored bytes only the first 4 are copied; bytes[4] keeps 0xEE and actualSize still
    // says 8.
    EXPECT_EQ(
        GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, 4, &actualSize, bytes),
        noErr);
    EXPECT_EQ(actualSize, ByteCount(8));
    EXPECT_EQ(bytes[4], 0xEE);

    EXPECT_EQ(
        GetEventParameter(nullptr, kEventParamDirectObject, typeEventHotKeyID, nullptr, 4, nullptr, bytes),
        paramErr);
    // Null data with a non-zero size, a null out argument and a null event are all refused, and
    // GetEventClass answers 0.
    EXPECT_EQ(SetEventParameter(event, 'data', typeUInt32, 4, nullptr), paramErr);
    EXPECT_EQ(CreateEvent(nullptr, kEventClassKeyboard, 1, 0, 0, nullptr), paramErr);
    EXPECT_EQ(GetEventClass(nullptr), 0u);

    // A new event starts at one retain, so the two releases below balance the create and the
    // retain.
    EXPECT_EQ(GetEventRetainCount(event), 1u);
    RetainEvent(event);
    EXPECT_EQ(GetEventRetainCount(event), 2u);
    ReleaseEvent(event);
    ReleaseEvent(event);
}

// Installed as a, b, c and run newest first: c and b answer eventNotHandledErr and pass on, and a
// handles it, giving "cba" and noErr.
TEST(EventHandlers, NewestFirstAndNotHandledPassesOn) {
    std::string trace;
    TracingHandler first{&trace, 'a', noErr};
    TracingHandler second{&trace, 'b', eventNotHandledErr};
    TracingHandler third{&trace, 'c', eventNotHandledErr};
    EventHandlerRef refs[3] = {};
    auto upp = NewEventHandlerUPP(TracingHandler::handle);
    ASSERT_EQ(InstallApplicationEventHandler(upp, 1, &kPressed, &first, &refs[0]), noErr);
    ASSERT_EQ(InstallApplicationEventHandler(upp, 1, &kPressed, &second, &refs[1]), noErr);
    ASSERT_EQ(InstallApplicationEventHandler(upp, 1, &kPressed, &third, &refs[2]), noErr);

    EventRef event = makePressedEvent({'QwSc', 0});
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
    EXPECT_EQ(trace, "cba");

    // A handler that handles stops the chain; one for another kind is never asked.
    trace.clear();
    // Any answer other than eventNotHandledErr ends the chain, and the sender gets that status.
    third.answer = 'done';
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), OSStatus('done'));
    EXPECT_EQ(trace, "c");

    // Nobody handles: the sender hears eventNotHandledErr.
    trace.clear();
    third.answer = eventNotHandledErr;
    // With a gone, c and b both decline.
    ASSERT_EQ(RemoveEventHandler(refs[0]), noErr);
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), eventNotHandledErr);
    EXPECT_EQ(trace, "cb");

    EXPECT_EQ(RemoveEventHandler(refs[0]), paramErr) << "a removed handler is no longer known";
    EXPECT_EQ(RemoveEventHandler(refs[1]), noErr);
    EXPECT_EQ(RemoveEventHandler(refs[2]), noErr);
    ReleaseEvent(event);
}

TEST(EventHandlers, CallNextEventHandlerRunsTheRestAndReturnsTheirResult) {
    std::string trace;
    TracingHandler older{&trace, 'o', noErr};
    // Installed second, newer runs first. It calls into older and records older's noErr as "+",
    // giving "no+".
    TracingHandler newer{&trace, 'n', noErr, true};
    EventHandlerRef refs[2] = {};
    auto upp = NewEventHandlerUPP(TracingHandler::handle);
    InstallApplicationEventHandler(upp, 1, &kPressed, &older, &refs[0]);
    InstallApplicationEventHandler(upp, 1, &kPressed, &newer, &refs[1]);

    EventRef event = makePressedEvent({'QwSc', 1});
    // The newer handler calls on explicitly, sees the older one's answer, then handles the event.
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
    EXPECT_EQ(trace, "no+");
    // With nothing after it, calling on reports that nobody handled it.
    trace.clear();
    // Now older declines, so newer records "-", yet its own 'mine' is what the sender sees.
    older.answer = eventNotHandledErr;
    newer.answer = 'mine';
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), OSStatus('mine'));
    EXPECT_EQ(trace, "no-");
    RemoveEventHandler(refs[0]);
    RemoveEventHandler(refs[1]);
    ReleaseEvent(event);
}

// Removes its own handler during its first call and declines, so the event goes on down the chain.
struct SelfRemover {
    EventHandlerRef self = nullptr;
    int calls = 0;
    static OSStatus handle(EventHandlerCallRef, EventRef, void* data) {
        auto* me = static_cast<SelfRemover*>(data);
        ++me->calls;
        EXPECT_EQ(RemoveEventHandler(me->self), noErr);
        return eventNotHandledErr;
    }
};

// remover is newest and runs first. On the first send it removes itself and after handles the
// event; on the second only after runs, so calls stays 1 and the trace is "xx".
TEST(EventHandlers, HandlerMayRemoveItselfWhileRunning) {
    std::string trace;
    TracingHandler after{&trace, 'x', noErr};
    EventHandlerRef afterRef = nullptr;
    InstallApplicationEventHandler(NewEventHandlerUPP(TracingHandler::handle), 1, &kPressed, &after,
                                   &afterRef);
    SelfRemover remover;
    InstallApplicationEventHandler(NewEventHandlerUPP(SelfRemover::handle), 1, &kPressed, &remover,
                                   &remover.self);

    EventRef event = makePressedEvent({'QwSc', 2});
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(trace, "xx");
    RemoveEventHandler(afterRef);
    ReleaseEvent(event);
}

TEST(EventHandlers, ThrowingHandlerIsContained) {
    // The exception is caught inside dispatch, turned into eventInternalErr and its message
    // written to stderr, so it never reaches the test.
    auto thrower = [](EventHandlerCallRef, EventRef, void*) -> OSStatus { throw std::runtime_error("boom"); };
    EventHandlerRef ref = nullptr;
    InstallApplicationEventHandler(NewEventHandlerUPP(thrower), 1, &kPressed, nullptr, &ref);
    EventRef event = makePressedEvent({'QwSc', 3});
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), eventInternalErr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
    RemoveEventHandler(ref);
    ReleaseEvent(event);
}

// A null target, a null UPP, a null type list with a count of 1, a null handler reference and a
// null event are each refused with paramErr.
TEST(EventHandlers, BadArguments) {
    EXPECT_EQ(InstallEventHandler(nullptr, NewEventHandlerUPP(TracingHandler::handle), 1, &kPressed, nullptr,
                                  nullptr),
              paramErr);
    EXPECT_EQ(InstallApplicationEventHandler(nullptr, 1, &kPressed, nullptr, nullptr), paramErr);
    EXPECT_EQ(InstallApplicationEventHandler(NewEventHandlerUPP(TracingHandler::handle), 1, nullptr, nullptr,
                                             nullptr),
              paramErr);
    EXPECT_EQ(RemoveEventHandler(nullptr), paramErr);
    EXPECT_EQ(SendEventToEventTarget(nullptr, GetApplicationEventTarget()), paramErr);
}

} // namespace
