// ViewAnimation.cpp - NSViewAnimation: fades stepped by a repeating run-loop timer in the common modes.
#include <AppKit/NSView.h>
#include <AppKit/NSViewAnimation.h>
#include <AppKit/NSWindow.h>

#include <CoreFoundation/CFDate.h>

#include "appkit/ViewPeer.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {
// One step every sixtieth of a second; the same value delays the first step, so the first frame
// comes one interval after startAnimation.
constexpr double kFrameInterval = 1.0 / 60.0;
}

// adoptNS takes over the reference that new gives, so the caller holds the only one until
// startAnimation takes its own.
NSRef<NSViewAnimation> NSViewAnimation::create(std::vector<NSViewAnimationDescription> viewAnimations) {
    return adoptNS(new NSViewAnimation(std::move(viewAnimations)));
}

NSViewAnimation::NSViewAnimation(std::vector<NSViewAnimationDescription> viewAnimations)
    : m_animations(std::move(viewAnimations)) {}

NSViewAnimation::~NSViewAnimation() {
    // A running animation holds a reference to itself, so the timer is gone by now.
    if (m_timer) {
        CFRunLoopTimerInvalidate(m_timer);
        CFRelease(m_timer);
    }
}

void NSViewAnimation::setDuration(double seconds) {
    // Negative durations become zero, which step treats as done at once with progress 1.
    m_duration = std::max(seconds, 0.0);
}

void NSViewAnimation::startAnimation() {
    // A second start while running is ignored, so the running animation keeps its start alphas and
    // start time.
    if (m_timer)
        return;
    // Each entry's current alpha becomes its full value, pushed in the order of m_animations so
    // apply and finish can index both vectors by the same i.
    m_startAlphas.clear();
    for (auto& entry : m_animations) {
        // An entry with neither window nor view still gets 1.0, so the indices of the two vectors
        // stay aligned.
        double alpha = 1.0;
        if (entry.window)
            alpha = entry.window->alphaValue();
        else if (entry.view)
            alpha = entry.view->peer().opacity;
        m_startAlphas.push_back(alpha);
        if (entry.effect == NSViewAnimationFadeInEffect) {
            // A hidden target is shown before the first step: a window at alpha 0 so it does not
            // appear at full strength, while its recorded start alpha stays the value it had.
            if (entry.window && !entry.window->isVisible()) {
                entry.window->setAlphaValue(0);
                entry.window->orderFrontRegardless();
            } else if (entry.view && entry.view->isHidden()) {
                entry.view->setHidden(false);
            }
        }
    }
    m_startTime = CFAbsoluteTimeGetCurrent();
    m_progress = 0;
    // The context passes this object as info without retaining it; the retain below keeps it alive
    // while the timer can fire.
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    m_timer = CFRunLoopTimerCreate(nullptr, m_startTime + kFrameInterval, kFrameInterval, 0, 0, timerFired,
                                   &context);
    // When no timer is made, no reference is taken and no step ever runs.
    if (!m_timer)
        return;
    retain(); // a running animation keeps itself alive, as its owner may let go of it at once
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), m_timer, kCFRunLoopCommonModes);
    // Blocking runs the default mode until endTimer clears m_timer; keep holds a reference so the
    // release in endTimer cannot destroy the object before the loop checks m_timer.
    if (m_blockingMode == NSAnimationBlocking) {
        NSRef<NSViewAnimation> keep(this);
        while (m_timer)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0e10, true);
    }
}

void NSViewAnimation::timerFired(CFRunLoopTimerRef, void* info) {
    static_cast<NSViewAnimation*>(info)->step();
}

void NSViewAnimation::step() {
    double elapsed = CFAbsoluteTimeGetCurrent() - m_startTime;
    // Progress is elapsed time over duration, clamped to 0..1: a 0.5 s duration with 0.2 s elapsed
    // gives 0.4.
    double progress = m_duration > 0 ? std::clamp(elapsed / m_duration, 0.0, 1.0) : 1.0;
    apply(progress);
    // The last frame is applied before finish, so a fade-out reaches 0 before its target is hidden
    // and restored.
    if (progress >= 1.0)
        finish();
}

void NSViewAnimation::apply(double progress) {
    m_progress = progress;
    for (size_t i = 0; i < m_animations.size(); ++i) {
        auto& entry = m_animations[i];
        double full = m_startAlphas[i];
        double alpha =
            entry.effect == NSViewAnimationFadeOutEffect ? full * (1.0 - progress) : full * progress;
        if (entry.window) {
            entry.window->setAlphaValue(alpha);
        } else if (entry.view) {
            // The peer keeps the opacity even without a widget; the widget gets it only when it
            // exists.
            entry.view->peer().opacity = alpha;
            if (GtkWidget* widget = entry.view->peer().widget)
                gtk_widget_set_opacity(widget, alpha);
        }
    }
}

void NSViewAnimation::finish() {
    for (size_t i = 0; i < m_animations.size(); ++i) {
        auto& entry = m_animations[i];
        // Only fade-out targets change at the end; others stay at their start alpha from the last
        // frame.
        if (entry.effect != NSViewAnimationFadeOutEffect)
            continue;
        // Gone, but ready to come back as it was.
        if (entry.window) {
            entry.window->orderOut();
            entry.window->setAlphaValue(m_startAlphas[i]);
        } else if (entry.view) {
            entry.view->setHidden(true);
            entry.view->peer().opacity = m_startAlphas[i];
            if (GtkWidget* widget = entry.view->peer().widget)
                gtk_widget_set_opacity(widget, m_startAlphas[i]);
        }
    }
    // endTimer may delete this object, so it comes last.
    endTimer();
}

void NSViewAnimation::stopAnimation() {
    // Stopping early leaves each target at the alpha of the last step.
    endTimer();
}

void NSViewAnimation::endTimer() {
    // m_timer is cleared before the release so the blocking loop and the destructor see no timer;
    // the release can destroy this object, so no member is touched after it.
    CFRunLoopTimerRef timer = m_timer;
    if (!timer)
        return;
    m_timer = nullptr;
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    release(); // the reference taken by startAnimation; may delete this object
}
