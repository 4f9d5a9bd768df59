// LaunchLoginItems.cpp - the program the session's autostart entry runs: opens every login item once.
#include <LaunchServices/LoginItems.h>

int main() {
    MPLoginItemsOpenAll();
    return 0;
}
