#include "ground/failure.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  // The process ends with its one run: what the run holds is left to the
  // end of the process rather than freed piece by piece.
  kv17::set_release_at_end(false);
  return kv17::kv17_main(argc, argv);
}
