// tolverin on Linux: the program on the stand-in host.
#include "host/linux/linux_host.h"
#include "switch/program.h"

int main() {
  LinuxHost host{ProcessEnvironment()};
  UseHost(host);
  ProgramEntry();
}
