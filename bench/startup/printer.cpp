// printer: a static program that only writes the report that report.inc holds (the floor of a
// start-up).
#include <iostream>

#include "report.inc"

int main() {
  std::cout.write(kReport, sizeof kReport - 1);
  std::cout.flush();
}
