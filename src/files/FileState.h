#pragma once
// What the file commands keep about the current parameter file beyond its
// folder and name (AppState): whether it is a keypad file and the blind-view
// line of the last header read.

namespace qvl {

struct ParaFileState {
    // The current file is a keypad parameter file: Save picks its writer by it.
    bool KeypadFileOpen = false;
    // The blind-view line of the last file header read (New clears it).
    int FileBlindView = 0;

    void reset() { *this = ParaFileState(); }
};

extern ParaFileState FileState;

} // namespace qvl
