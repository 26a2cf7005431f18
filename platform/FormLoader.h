#pragma once

#include <string_view>

class TForm;
struct FormClassInfo;

// Reads a window layout: makes its components, sets their properties, fills the window class's
// fields by component name and binds its handlers by name. Raises EFormLoadError naming whatever
// the layout gets wrong.
void LoadForm(TForm& form, std::string_view layout, const FormClassInfo& info);
