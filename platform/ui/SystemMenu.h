// The platform's model of window menus ("system menus"): the items a window
// offers in its window menu, which the program can remove by command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace platform {

struct SystemMenuItem {
    std::uint32_t command = 0;
    std::string text;
};

// Gives a top-level window its window menu (kept until the window is destroyed).
void SetSystemMenuItems(QWidget* window, std::vector<SystemMenuItem> items);
// The items that the window's menu holds now (empty for a window without one).
std::vector<SystemMenuItem> SystemMenuItems(QWidget* window);

}  // namespace platform
