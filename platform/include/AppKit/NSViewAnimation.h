// NSViewAnimation.h - fading windows (and views) in or out over a duration, on a run-loop timer.
#pragma once

#include <AppKit/NSObject.h>

#include <CoreFoundation/CFRunLoop.h>

#include <vector>

class NSWindow;
class NSView;

enum NSViewAnimationEffect { NSViewAnimationFadeInEffect, NSViewAnimationFadeOutEffect };

enum NSAnimationBlockingMode : NSUInteger {
    NSAnimationBlocking = 0,
    NSAnimationNonblocking = 1,
    NSAnimationNonblockingThreaded = 2
};

// One entry of an animation: a window or a view (one of the two) and what happens to it.
struct NSViewAnimationDescription {
    NSRef<NSWindow> window;
    NSRef<NSView> view;
    NSViewAnimationEffect effect = NSViewAnimationFadeOutEffect;
};

class NSViewAnimation : public NSObject {
  public:
    static NSRef<NSViewAnimation> create(std::vector<NSViewAnimationDescription> viewAnimations);

    // Seconds; 0.5 unless set. Negative values count as 0.
    void setDuration(double seconds);
    double duration() const { return m_duration; }
    // Blocking runs the animation in a nested run loop (default mode) before startAnimation returns;
    // both non-blocking modes animate from a timer in the common modes of the current run loop.
    void setAnimationBlockingMode(NSAnimationBlockingMode mode) { m_blockingMode = mode; }
    NSAnimationBlockingMode animationBlockingMode() const { return m_blockingMode; }

    // A fade-out ends with the window ordered out (its alpha value restored) or the view hidden; a
    // fade-in orders the window front first. The animation keeps itself and its targets alive while it
    // runs. Starting a running animation does nothing.
    void startAnimation();
    // Leaves the targets as they are at this moment.
    void stopAnimation();
    bool isAnimating() const { return m_timer != nullptr; }
    // 0 to 1.
    double currentProgress() const { return m_progress; }

  private:
    explicit NSViewAnimation(std::vector<NSViewAnimationDescription> viewAnimations);
    ~NSViewAnimation() override;
    static void timerFired(CFRunLoopTimerRef timer, void* info);
    void step();
    void apply(double progress);
    void finish();
    void endTimer();

    std::vector<NSViewAnimationDescription> m_animations;
    std::vector<double> m_startAlphas;
    double m_duration = 0.5;
    NSAnimationBlockingMode m_blockingMode = NSAnimationBlocking;
    double m_startTime = 0;
    double m_progress = 0;
    CFRunLoopTimerRef m_timer = nullptr;
};
