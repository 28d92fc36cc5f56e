// The host's one way of telling the user why it stops: a line on standard error.
#pragma once
#include <functional>
#include <string>
#include <string_view>

// Writes "tolverin: " and the line in one write, so that no other output splits it (a short
// write goes on with the rest).
void Complain(std::string_view line);

// A line told while the task runs, of something the user can put right: on standard error, and
// to what WhenNoticed gave (the transcript).
void Notice(const std::string& line);
void WhenNoticed(std::function<void(const std::string&)> also);
// How many notices this process has told: a request that told one while it ran has said why.
unsigned NoticesTold();
