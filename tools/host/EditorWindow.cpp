/*
 * Opens the hosted plug-in's editor as a desktop window, keeps audio and the message loop running
 * while it settles, and reads the window's pixels back from the X server. The constructor asks the
 * plug-in for its editor and shows it; settle and photograph both need that window open. The
 * destructor deletes the editor before giving the message loop a short turn.
 */
#include "EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace
{

// Returning 0 lets Xlib carry on after an error, where its default handler would end the process.
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

void EditorWindow::ignoreXErrors()
{
    XSetErrorHandler (ignoreError);
}

EditorWindow::EditorWindow (HostedPlugin& hostedPlugin)
    : plugin (hostedPlugin),
      editor (plugin.getInstance().createEditorIfNeeded())
{
    if (editor == nullptr)
        throw std::runtime_error ("the plug-in offers no editor");

    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    editor.reset();
    // The short dispatch lets messages queued by the editor's removal be handled before the caller
    // goes on.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

void EditorWindow::settle (int milliseconds)
{
    juce::AudioBuffer<float> silence (2, 512);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // Each turn renders one 512-sample block of silence, then runs the message loop for up to 10
    // ms, so the editor sees both audio and timer activity. The buffer is cleared each turn
    // because the plug-in writes its output into it.
    while (juce::Time::getMillisecondCounter() < end)
    {
        silence.clear();
        plugin.process (silence, 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

juce::Image EditorWindow::photograph()
{
    auto* peer = editor->getPeer();
    auto* display = XOpenDisplay (nullptr);

    if (peer == nullptr || display == nullptr)
    {
        if (display != nullptr)
            XCloseDisplay (display);

        throw std::runtime_error ("no X display or no editor window");
    }

    const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const auto width = editor->getWidth(), height = editor->getHeight();
    // XSync flushes pending requests first, so the pixels read are those of the window as drawn so
    // far.
    XSync (display, False);
    auto* xImage = XGetImage (display, window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (xImage == nullptr)
    {
        XCloseDisplay (display);
        throw std::runtime_error ("cannot read the editor window's pixels");
    }

    juce::Image image (juce::Image::RGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (xImage, x, y);
            // Each channel is masked out of the pixel, and red and green are shifted down to the
            // low byte, as in a pixel with 8 bits per channel.
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & xImage->red_mask) >> 16),
                                                  (juce::uint8) ((pixel & xImage->green_mask) >> 8),
                                                  (juce::uint8) (pixel & xImage->blue_mask)));
        }

    XDestroyImage (xImage);
    XCloseDisplay (display);
    return image;
}
