// NSScreen.h - the monitors, in screen coordinates with the origin at the lower left of the main screen.
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>

#include <vector>

class NSScreen : public NSObject {
  public:
    // The primary monitor (the first one when none is marked primary); null without a display.
    static NSRef<NSScreen> mainScreen();
    // Every monitor, the main screen first.
    static std::vector<NSRef<NSScreen>> screens();

    // Both are read from the display at each call, so a changed work area is seen at once.
    NSRect frame() const;
    // The frame less panels and docks (the window manager's work area).
    NSRect visibleFrame() const;

  private:
    explicit NSScreen(int monitorIndex) : m_monitorIndex(monitorIndex) {}
    ~NSScreen() override = default;
    int m_monitorIndex;
};
