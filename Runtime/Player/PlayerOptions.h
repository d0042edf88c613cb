#pragma once

#include <cstddef>
#include <string>

// Every command-line option the player reads, in one table: the usage text ("--help") is made from it, and the
// README's options table is checked against that text (scripts/check-player-options.py, which also checks that
// the code reads no option the table lacks). The options themselves are read where they act, through
// HasCommandLineArgument and its kin; this table changes none of them.

struct PlayerOption
{
    // The spellings, separated by spaces ("-force-glcore32 -force-glcore33"); each is matched ignoring ASCII case.
    const char* names;
    // What follows it ("<pixels>"), empty for a switch.
    const char* value;
    const char* meaning;
    const char* byDefault;
};

const PlayerOption* GetPlayerOptions(size_t& count);

// "Usage: <program> [options]", a line on what the player does, then each option: its spellings with the value on
// one line, its meaning and "Default: ..." indented on the next.
std::string MakePlayerUsageText(const char* programName);

// "--help" or "-help" anywhere on the command line (set up already): the usage text on standard output, 0;
// "--version": the engine version line, 0. Otherwise -1, and the player starts as usual.
int AnswerInformationOptions(const char* programName);
