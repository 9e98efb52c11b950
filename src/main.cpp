#include "run/driver.h"

int main(int argc, char** argv) {
  return kv17::kv17_main(argc, argv);
}
