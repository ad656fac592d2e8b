// korvane-host: loads a VST3 bundle as a DAW would and reports on it, renders audio through it,
// or saves and restores its component state.

#include "EditorWindow.h"
#include "HostedPlugin.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <iostream>
#include <limits>

namespace
{

constexpr auto usage = R"(usage:
  korvane-host info   BUNDLE [--rate HZ] [--block N]
  korvane-host render BUNDLE IN.wav OUT.wav [--block N] [--tail SECONDS] [--mono] [--bypass]
                      [--state FILE] [--preset NAME] [--param ID=VALUE]...
                      (OUT.wav starts where IN.wav does, the plug-in's latency dropped as a DAW compensates
                      it, and runs on for the tail after IN.wav's end: by default the plug-in's reverb tail)
  korvane-host state  save BUNDLE FILE [--preset NAME] [--param ID=VALUE]...
  korvane-host state  load BUNDLE FILE      (restores FILE, then prints the state read back)
  korvane-host signal OUT.wav [--seconds S] [--rate HZ]   (writes a stereo test signal)
  korvane-host editor BUNDLE OUT.png [--repeat N] [--settle MS] [--state FILE] [--preset NAME] [--param ID=VALUE]...
                      (opens the editor in a window while audio runs, photographs it, closes it; N times,
                      writing OUT-1.png ... OUT-N.png; needs an X display, e.g. xvfb-run -a)
--state, then --preset, then each --param apply in that order, so a --param wins over the preset.
ID is a parameter's ID or name. VALUE is its text form: a number, On/Off, or an item name, alone or as
category/item ("Space=Home/Living Room 3"); a name the plug-in does not hold is refused.
)";

// Parsed command line; the defaults hold whenever an option is not given.
struct Options
{
    juce::StringArray positional;
    juce::StringArray params;
    juce::String preset, stateFile;
    double rate = 48000.0;
    int block = 512;
    /** Negative: the plug-in's own tail. */
    double tailSeconds = -1.0;
    double seconds = 6.0;
    int repeat = 1;
    int settleMs = 700;
    bool mono = false, bypass = false;
};

// Options are taken in order; anything not starting with "--" is kept as a positional, command
// included. An unknown "--" option throws.
Options parse (const juce::StringArray& args)
{
    Options options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i so the value is consumed and not read again as a positional. A trailing
        // "--rate" with nothing after it throws.
        auto next = [&] {
            if (i + 1 >= args.size())
                throw std::runtime_error ((arg + " needs a value").toStdString());
            return args[++i];
        };

        // A non-numeric value reads as 0, so "--rate abc" or "--block x" fails the positivity
        // check below.
        if (arg == "--rate")          options.rate = next().getDoubleValue();
        else if (arg == "--block")    options.block = next().getIntValue();
        else if (arg == "--tail")     options.tailSeconds = next().getDoubleValue();
        else if (arg == "--seconds")  options.seconds = next().getDoubleValue();
        else if (arg == "--repeat")   options.repeat = next().getIntValue();
        else if (arg == "--settle")   options.settleMs = next().getIntValue();
        else if (arg == "--preset")   options.preset = next();
        else if (arg == "--state")    options.stateFile = next();
        else if (arg == "--param")    options.params.add (next());
        else if (arg == "--mono")     options.mono = true;
        else if (arg == "--bypass")   options.bypass = true;
        else if (arg.startsWith ("--")) throw std::runtime_error (("unknown option " + arg).toStdString());
        else                          options.positional.add (arg);
    }

    if (options.rate <= 0.0 || options.block <= 0)
        throw std::runtime_error ("rate and block size must be positive");

    // Written as a negated comparison so NaN is refused as well. The check only applies when
    // --tail was given, since the default -1 means the plug-in's own tail.
    if (args.contains ("--tail") && ! (options.tailSeconds >= 0.0))
        throw std::runtime_error ("--tail must not be negative");

    if (options.repeat <= 0 || options.settleMs < 0)
        throw std::runtime_error ("--repeat must be positive and --settle not negative");

    return options;
}

// Relative paths resolve against the current working directory.
juce::File argumentFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void applySettings (HostedPlugin& plugin, const Options& options)
{
    if (options.stateFile.isNotEmpty())
    {
        juce::MemoryBlock state;

        if (! argumentFile (options.stateFile).loadFileAsData (state))
            throw std::runtime_error (("cannot read " + options.stateFile).toStdString());

        plugin.setComponentState (state);
    }

    // Program names must match exactly; the first program with that name is selected.
    if (options.preset.isNotEmpty() && ! plugin.selectProgram (options.preset))
        throw std::runtime_error (("no program named \"" + options.preset + "\"").toStdString());

    // The first '=' splits the text: "Space=Home/Living Room 3" gives ID "Space" and value
    // "Home/Living Room 3", so a value may itself contain '='.
    for (const auto& assignment : options.params)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false);
        const auto* parameter = plugin.findParameter (id);

        if (! assignment.containsChar ('='))
            throw std::runtime_error (("--param needs ID=VALUE, not \"" + assignment + "\"").toStdString());

        if (parameter == nullptr)
            throw std::runtime_error (("no parameter \"" + id + "\"").toStdString());

        // The message depends on the parameter's kind: a discrete one lacked the named step, a
        // continuous one was given text that is not a number.
        if (! plugin.setParameterText (id, value))
            throw std::runtime_error ((id + (parameter->isDiscrete() ? " has no value named \"" : " takes a number, not \"")
                                       + value + "\"").toStdString());
    }
}

// Writes 32-bit WAV with one channel per buffer channel.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // The file is deleted first because a JUCE output stream on an existing file appends to it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0)
                                                                       : nullptr);

    if (writer == nullptr)
        throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());

    // Once the writer exists it owns the stream, so the unique_ptr lets go. If creation failed,
    // the stream is still freed here.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Plucked notes, then clicks and noise bursts, then a sine sweep: something of everything a space and a
// speaker colour, at about -12 dBFS.
juce::AudioBuffer<float> makeTestSignal (double rate, double seconds)
{
    // With the defaults of 48000 Hz and 6 s, length is 288000 and each of the three sections is
    // 96000 samples.
    const auto length = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    juce::Random random (1);
    const auto third = length / 3;
    const float notes[] { 220.0f, 277.18f, 329.63f, 440.0f, 329.63f, 277.18f };
    // 96000 / 6 gives 16000 samples per note; jmax keeps it at least 1 for very short signals.
    const auto noteLength = juce::jmax (1, third / (int) std::size (notes));

    for (int i = 0; i < third; ++i)
    {
        // The clamp keeps the few leftover samples, when third is not a multiple of six, on the
        // last note.
        const auto note = juce::jmin ((int) std::size (notes) - 1, i / noteLength);
        // t restarts at 0 with each note, so the exponential decay below restarts too and each
        // note sounds plucked.
        const auto t = (float) ((i % noteLength) / rate);
        auto sample = 0.0f;

        for (int harmonic = 1; harmonic <= 12; ++harmonic)
            sample += std::sin (juce::MathConstants<float>::twoPi * notes[note] * (float) harmonic * t) / (float) harmonic;

        // Only channel 0 is written; it is copied to channel 1 at the end.
        audio.setSample (0, i, 0.15f * sample * std::exp (-4.0f * t));
    }

    for (int i = third; i < 2 * third; ++i)
    {
        // position counts samples within a quarter-second period, 12000 at 48000 Hz. A 0.5 click
        // sits at position 0, and noise decays with a 0.02 s time constant, 960 samples.
        const auto position = (i - third) % (int) (rate * 0.25);
        const auto envelope = std::exp (-(float) position / (float) (rate * 0.02));
        audio.setSample (0, i, (position == 0 ? 0.5f : 0.0f) + 0.25f * envelope * (random.nextFloat() * 2.0f - 1.0f));
    }

    // The sweep takes whatever is left after two thirds, so it absorbs the remainder of length /
    // 3.
    const auto sweepLength = length - 2 * third;
    const auto k = std::log (16000.0 / 40.0);
    const auto duration = sweepLength / rate;

    for (int i = 0; i < sweepLength; ++i)
    {
        const auto t = i / rate;
        // The phase is the integral of 40 * exp(t / duration * k) Hz, so the frequency rises
        // exponentially from 40 Hz at the start to 16000 Hz at the end.
        const auto phase = juce::MathConstants<double>::twoPi * 40.0 * duration / k * (std::exp (t / duration * k) - 1.0);
        // The last 0.05 s ramps linearly to silence, 2400 samples at 48000 Hz, so the sweep does
        // not end with a click.
        const auto fade = juce::jmin (1.0, (sweepLength - i) / (rate * 0.05));
        audio.setSample (0, 2 * third + i, (float) (0.25 * fade * std::sin (phase)));
    }

    // Both channels carry the same signal.
    audio.copyFrom (1, 0, audio, 0, 0, length);
    return audio;
}

int signal (const Options& options)
{
    if (options.seconds <= 0.0)
        throw std::runtime_error ("--seconds must be positive");

    // Sample rate and length come from --rate and --seconds, defaulting to 48000 Hz and 6 s.
    const auto output = argumentFile (options.positional[1]);
    writeWav (output, makeTestSignal (options.rate, options.seconds), options.rate);
    std::cout << output.getFullPathName() << "\n";
    return 0;
}

/** The classes of the bundle's factory with their IDs, straight from the module that the host has loaded. */
void printClasses (const juce::File& bundle)
{
    // The module path is built for x86_64 Linux bundles only; another layout simply prints no
    // classes.
    const auto module = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOLOAD returns a handle only when the module is already loaded by the host and never
    // loads it; dlclose below balances the added reference.
    auto* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);

    if (handle == nullptr)
        return;

    using GetFactory = Steinberg::IPluginFactory* (*)();

    if (auto* getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory")))
    {
        if (auto* factory = getFactory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo classInfo;

                if (factory->getClassInfo (i, &classInfo) == Steinberg::kResultOk)
                    std::cout << "class: " << juce::String::toHexString (classInfo.cid, (int) sizeof (classInfo.cid), 0).toUpperCase()
                              << " " << classInfo.category << " \"" << classInfo.name << "\"\n";
            }

            // Releases the reference that GetPluginFactory hands out.
            factory->release();
        }
    }

    dlclose (handle);
}

int info (const Options& options)
{
    HostedPlugin plugin (argumentFile (options.positional[1]));
    const auto& d = plugin.getDescription();
    auto& instance = plugin.getInstance();

    std::cout << "name: " << d.name << "\n"
              << "vendor: " << d.manufacturerName << "\n"
              << "version: " << d.version << "\n"
              << "category: " << d.category << "\n"
              << "format: " << d.pluginFormatName << "\n"
              << "uid: " << juce::String::toHexString (d.uniqueId) << "\n"
              << "instrument: " << (d.isInstrument ? "yes" : "no") << "\n";

    // Runs after the plug-in is created, so the module is already in the process for the
    // RTLD_NOLOAD lookup.
    printClasses (argumentFile (options.positional[1]));

    // Prepared first because buses, latency and tail are read for the given rate and block size.
    plugin.prepare (options.rate, options.block);

    std::cout << "buses: in " << instance.getTotalNumInputChannels() << ", out " << instance.getTotalNumOutputChannels() << "\n"
              << "latency: " << instance.getLatencySamples() << " samples at " << options.rate << " Hz\n"
              << "tail: " << instance.getTailLengthSeconds() << " s\n";

    const auto& parameters = instance.getParameters();
    std::cout << "parameters: " << parameters.size() << "\n";

    for (auto* p : parameters)
    {
        juce::String id;

        // The ID shown is the one the format publishes, the same form that
        // HostedPlugin::findParameter compares against.
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = withId->getParameterID();

        // Texts at normalized 0 and 1 show the ends of the range in the plug-in's own units.
        std::cout << "  [" << p->getParameterIndex() << "] " << p->getName (128)
                  << " id " << id
                  << " range " << p->getText (0.0f, 64) << " .. " << p->getText (1.0f, 64)
                  << " default " << p->getText (p->getDefaultValue(), 64)
                  << " (" << p->getDefaultValue() << ")"
                  << " steps " << p->getNumSteps()
                  << (p->isAutomatable() ? "" : " not-automatable") << "\n";
    }

    std::cout << "programs: " << instance.getNumPrograms() << " (current " << instance.getCurrentProgram() << ")\n";

    for (int i = 0; i < instance.getNumPrograms(); ++i)
        std::cout << "  [" << i << "] " << instance.getProgramName (i) << "\n";

    return 0;
}

int render (const Options& options)
{
    const auto input = argumentFile (options.positional[2]);
    const auto output = argumentFile (options.positional[3]);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr)
        throw std::runtime_error (("cannot read " + input.getFullPathName()).toStdString());

    const auto rate = reader->sampleRate;
    // The bus layout follows --mono, not the file's channel count.
    const auto inputChannels = options.mono ? 1 : 2;
    const auto inputLength = (int) reader->lengthInSamples;

    HostedPlugin plugin (argumentFile (options.positional[1]));

    // Only the first input and output buses are changed; a plug-in that refuses mono-in/stereo-out
    // ends the render here.
    if (! plugin.setChannels (inputChannels, 2))
        throw std::runtime_error ("the plug-in refuses the bus layout");

    // A file render is an offline render: every block sounds with the settings chosen for it.
    plugin.getInstance().setNonRealtime (true);
    plugin.prepare (rate, options.block);
    // Settings come after prepare, so a preset chosen here reaches the plug-in's controller before
    // any --param overrides it.
    applySettings (plugin, options);

    // A plug-in without a bypass parameter ignores --bypass without any message.
    if (options.bypass)
        if (auto* bypass = plugin.getInstance().getBypassParameter())
            bypass->setValueNotifyingHost (1.0f);

    // The output is as long as the input and its tail, and starts after the latency, where the input sounds.
    const auto latency = plugin.getInstance().getLatencySamples();
    const auto tailSeconds = options.tailSeconds >= 0.0 ? options.tailSeconds : plugin.getInstance().getTailLengthSeconds();
    // Example: a 0.5 s tail at 48000 Hz gives 24000 samples; ceil rounds a fraction up to a whole
    // sample.
    const auto tailLength = std::ceil (tailSeconds * rate);

    // Also refuses an infinite or NaN tail, and keeps latency plus output length within int for
    // the buffer size below.
    if (! (tailLength < (double) (std::numeric_limits<int>::max() - inputLength - latency)))
        throw std::runtime_error ("the tail is too long");

    const auto outputLength = inputLength + (int) tailLength;

    // Example: latency 64, input 1000 and tail 24000 give a buffer of 25064. The input sits at 0
    // and its processed sound appears 64 samples later.
    juce::AudioBuffer<float> audio (2, latency + outputLength);
    audio.clear();
    reader->read (&audio, 0, inputLength, 0, true, ! options.mono);

    // Channel 1 is cleared so it carries nothing from the file; only channel 0 feeds the mono
    // input bus.
    if (options.mono)
        audio.clear (1, 0, audio.getNumSamples());

    plugin.process (audio, options.block);

    // This buffer refers to audio's memory from sample 64 onward in the example above, 25000
    // samples, without copying, so audio must outlive it.
    const juce::AudioBuffer<float> aligned (audio.getArrayOfWritePointers(), audio.getNumChannels(), latency, outputLength);
    writeWav (output, aligned, rate);

    std::cout << output.getFullPathName() << ": " << outputLength << " samples at " << rate << " Hz, the input's "
              << inputLength << " and a tail of " << tailSeconds << " s; latency of " << latency << " samples dropped\n";
    return 0;
}

int state (const Options& options)
{
    // main sends every "state" command here without a count check, so the count is checked here.
    if (options.positional.size() < 4)
        throw std::runtime_error ("state needs save|load, a bundle and a file");

    const auto action = options.positional[1];
    HostedPlugin plugin (argumentFile (options.positional[2]));
    const auto file = argumentFile (options.positional[3]);

    if (action == "save")
    {
        // Prepared, as in the other commands: a chosen preset's values then reach the plug-in's controller
        // before the values set after it.
        plugin.prepare (options.rate, options.block);
        applySettings (plugin, options);
        // Only the component part of the host state is saved, not the XML wrapper around it.
        const auto blob = plugin.getComponentState();

        if (! file.replaceWithData (blob.getData(), blob.getSize()))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());

        std::cout << file.getFullPathName() << ": " << blob.getSize() << " bytes\n";
        return 0;
    }

    if (action == "load")
    {
        juce::MemoryBlock blob;

        if (! file.loadFileAsData (blob))
            throw std::runtime_error (("cannot read " + file.getFullPathName()).toStdString());

        plugin.setComponentState (blob);
        // The state is read back from the plug-in instead of the file, so what prints is what the
        // plug-in kept. Nothing prints when the blob is 8 bytes or shorter.
        const auto text = HostedPlugin::stateText (plugin.getComponentState());

        if (text.isNotEmpty())
            std::cout << text << "\n";

        return 0;
    }

    throw std::runtime_error (("unknown state action " + action).toStdString());
}

int editor (const Options& options)
{
    // Installed before any window opens, as EditorWindow requires.
    EditorWindow::ignoreXErrors();

    HostedPlugin plugin (argumentFile (options.positional[1]));
    // Prepared and set once; every repetition opens a fresh editor on the same instance.
    plugin.prepare (options.rate, options.block);
    applySettings (plugin, options);

    const auto output = argumentFile (options.positional[2]);

    for (int i = 1; i <= options.repeat; ++i)
    {
        // The window closes at the end of each pass, so each picture comes from a newly opened
        // editor.
        EditorWindow window (plugin);
        window.settle (options.settleMs);
        const auto picture = window.photograph();
        // With --repeat 3 and OUT.png, the files are OUT-1.png, OUT-2.png and OUT-3.png.
        const auto file = options.repeat == 1 ? output
                                              : output.getSiblingFile (output.getFileNameWithoutExtension() + "-" + juce::String (i)
                                                                       + output.getFileExtension());
        // Deleted first, since the stream would otherwise append to an existing file.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());

        std::cout << file.getFullPathName() << ": " << picture.getWidth() << " x " << picture.getHeight() << "\n";
    }

    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    // Created for every command because prepare and the editor both run the message loop.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto options = parse (args);
        // An empty command line gives an empty command here, as StringArray returns an empty
        // string out of range, and falls through to the usage text.
        const auto command = options.positional[0];

        if (command == "info" && options.positional.size() == 2)
            return info (options);

        if (command == "render" && options.positional.size() == 4)
            return render (options);

        if (command == "state")
            return state (options);

        if (command == "signal" && options.positional.size() == 2)
            return signal (options);

        if (command == "editor" && options.positional.size() == 3)
            return editor (options);

        std::cerr << usage;
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "korvane-host: " << e.what() << "\n";
        return 1;
    }
}
