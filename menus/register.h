#pragma once

namespace menus {

// Registers the menus' component types.
void registerComponents();

}  // namespace menus
