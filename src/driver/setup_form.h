/*
 * Describes the setup form as a table, so that drawing, editing, trimming and checking can loop
 * over the fields instead of naming each one.
 */
#pragma once

#include <array>
#include <cstdint>

#include "store/application_table.h"
#include "store/bytes.h"

namespace korvanix {

// One of the form's six fields: where it sits, its width and its help text.
struct FormField {
  // A member pointer, so the same row serves both the form being typed and the entry built from
  // it.
  Bytes ApplicationEntry::*value;
  int width;
  std::int16_t row;
  std::int16_t column;
  int help_column;
  const char* help;
  const char* label;
};

inline const std::array<FormField, 6>& form_fields() {
  // The order is the order of the cursor's moves, and the password must stay last because
  // conceal_password takes the last field. Labels start at column 8 and are 11 characters long, so
  // values start at column 19; the directory starts at 20 because a backslash is drawn before it.
  // The run spec's help is 79 characters, so it fits the bar only from column 1.
  static const std::array<FormField, 6> fields{{
      {&ApplicationEntry::drive, 1, 8, 19, 8, "Enter the Drive that the program you are password protecting is on.",
       "    Drive: "},
      {&ApplicationEntry::directory, 52, 10, 20, 5,
       "Enter the Directory that the program you are password protecting is in.", "Directory: "},
      {&ApplicationEntry::run_spec, 53, 12, 19, 1,
       "Enter the file name that starts this program, NOT including the file extension.", " Run Spec: "},
      {&ApplicationEntry::file_spec, 12, 14, 19, 1,
       "Enter the name of the file you want encrypted, including the file extension.", "File Spec: "},
      {&ApplicationEntry::title, 20, 16, 19, 8, "Enter the menu title for this application or program.", "    Title: "},
      {&ApplicationEntry::password, 53, 18, 19, 8, "Enter the password that you will be using to run this program.",
       " Password: "},
  }};
  return fields;
}

}  // namespace korvanix
