#pragma once

#include "HostedPlugin.h"

/** The hosted plug-in's editor in a real top-level window, as a DAW shows it: opened by the constructor and
    closed by the destructor.

    Needs an X display (xvfb-run on a headless machine). Message thread of the calling program only.
*/
class EditorWindow
{
public:
    /** Keeps the process alive through X errors from a bare X server without a window manager; call before
        the first window opens. */
    static void ignoreXErrors();

    /** Throws std::runtime_error when the plug-in offers no editor. */
    explicit EditorWindow (HostedPlugin& plugin);
    ~EditorWindow();

    /** Runs the message loop for that long while processing silence, as a playing host would. */
    void settle (int milliseconds);

    /** The window's pixels as the X server shows them, the plug-in's embedded view included. Throws
        std::runtime_error without a display or an open window. */
    juce::Image photograph();

private:
    HostedPlugin& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
