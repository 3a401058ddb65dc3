// slow_listing: a test program whose listing takes far longer than its discovery may wait.
#include <chrono>
#include <thread>

int main() {
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}
