#pragma once

#include "platform/console.h"
#include "values/print_item.h"

namespace morvane {

// Print items on the console: 80 columns, the cursor column.
class ConsoleChannel : public PrintChannel {
 public:
  explicit ConsoleChannel(Console& console) : console_(console) {}
  void Write(std::string_view text) override { console_.Write(text); }
  int Column() const override { return console_.Column(); }
  bool HasWidthLimit() const override { return true; }
  void EndLine() override { console_.Write("\n"); }

 private:
  Console& console_;
};

}  // namespace morvane
