// The program's command line: none at all for the program as it always was,
// or the gas runs' generator, for a class that compares generators.
#pragma once

#include <string>
#include <vector>

#include "gas/Experiment.h"

struct StartOptions {
    bool Accepted = true;
    bool HelpAsked = false;
    std::string Error;  // why the command line was refused
    gas::ExperimentOptions Gas;
};

// Reads the arguments after the program's name (Qt's own already removed).
StartOptions ParseStartOptions(const std::vector<std::string>& arguments);

extern const char* const kStartUsage;
