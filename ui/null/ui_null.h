// ui_null.h - the null backend's own, for the files its build makes: the
// programs' resource files built into them (ui_add_program_resources).
#ifndef UI_NULL_UI_NULL_H
#define UI_NULL_UI_NULL_H

#include <cstddef>

namespace ui::null {

// A file built into the program by ui_add_program_resources.
struct EmbeddedFile {
  const char* name;  // relative to the program's resource folder
  const unsigned char* data;
  size_t size;
};
// Called before main by the file ui_add_program_resources makes.
bool RegisterProgramFiles(const char* program, const EmbeddedFile* files, size_t count);

}  // namespace ui::null

#endif  // UI_NULL_UI_NULL_H
