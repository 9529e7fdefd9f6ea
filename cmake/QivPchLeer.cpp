// Carries the shared precompiled JUCE header; compiles to nothing.
