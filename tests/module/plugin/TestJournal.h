// The record of what happened, in order: "form:show", "notify:272", ...
#pragma once

#include <string>
#include <vector>

std::vector<std::string>& Journal();
