#include "ground/run_context.h"

namespace kv17 {

namespace detail {
constinit thread_local run_context* current_context = nullptr;
}  // namespace detail

}  // namespace kv17
