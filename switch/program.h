// The program's entry: the task's start-up, then the flow. It never returns.
#pragma once

[[noreturn]] void ProgramEntry();
