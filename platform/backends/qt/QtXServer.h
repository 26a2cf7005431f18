#pragma once

#include <string>

namespace widgetset {

// Whether an X server answers at the display name; true where the build has no X11 client and
// cannot tell, which leaves it to Qt. An X server whose last client goes resets itself and refuses
// connections meanwhile, so the connection that found one stays open until ReleaseXServer, once Qt
// has its own.
bool XServerAnswers(const std::string& display);
void ReleaseXServer();

}  // namespace widgetset
