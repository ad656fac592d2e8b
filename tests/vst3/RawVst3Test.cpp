// Checks the bundle's exports and factory with nothing between the test and the VST3 interfaces.

#define INIT_CLASS_IID
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The maker's host-extension interfaces, declared here as a host of the maker's own declares them.
// VST3 interfaces are released, never deleted through a base, so none has a virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace Tolvern
{

class ITolvernAudioProcessor : public Steinberg::FUnknown
{
public:
    virtual Steinberg::uint64 PLUGIN_API sendCustomData (const char* key, Steinberg::uint8* data, size_t size) = 0;
    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (ITolvernAudioProcessor, 0xB0660050, 0xCCF540E4, 0xB0559F29, 0x50BCB792)

class ITolvernHostApplication : public Steinberg::FUnknown
{
public:
    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (ITolvernHostApplication, 0xF505206A, 0x8CB84A35, 0xBBEE2C15, 0x756C2B9D)

} // namespace Tolvern

namespace
{

using Steinberg::FUnknown;
using Steinberg::int32;
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::kResultOk;
using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PFactoryInfo;
using Steinberg::TUID;
using Steinberg::tresult;
using Steinberg::uint32;
using Steinberg::Vst::IComponent;
using Steinberg::Vst::IConnectionPoint;
using Steinberg::Vst::IEditController;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

const std::string bundleBinary = std::string (KORVANE_VST3_BUNDLE) + "/Contents/x86_64-linux/Tolvern Korvane.so";

int countThreads()
{
    int count = 0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;

        closedir (dir);
    }

    return count;
}

/** The module as a host sees it: dlopen, ModuleEntry, the factory, ModuleExit, dlclose. */
class Module
{
public:
    Module()
    {
        handle = dlopen (bundleBinary.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = IPluginFactory* (*)();

        auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
        exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit"));

        if (entry != nullptr && getFactory != nullptr && exit != nullptr && entry (handle))
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();

        if (exit != nullptr)
            exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    IPluginFactory* factory = nullptr;

private:
    using ExitFunction = bool (*)();
    void* handle = nullptr;
    ExitFunction exit = nullptr;
};

std::array<unsigned char, 16> bytesOf (const TUID id)
{
    std::array<unsigned char, 16> bytes {};
    std::memcpy (bytes.data(), id, 16);
    return bytes;
}

std::array<unsigned char, 16> classIdWithSecondWord (std::array<unsigned char, 4> secondWord)
{
    std::array<unsigned char, 16> id { 0xAB, 0xCD, 0xEF, 0x01 };
    std::copy (secondWord.begin(), secondWord.end(), id.begin() + 4);
    std::memcpy (id.data() + 8, "TvrnKrvn", 8);
    return id;
}

bool sameId (const TUID a, const TUID b)
{
    return std::memcmp (a, b, 16) == 0;
}

/** Counts its references; a host's objects live as long as the test that makes them. */
template <typename Interface>
class Counted : public Interface
{
public:
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    std::atomic<int> references { 0 };
};

class FakeHostApplication : public Counted<Tolvern::ITolvernHostApplication>
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown::iid) || sameId (iid, Tolvern::ITolvernHostApplication::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
};

/** The context a host initialises the plug-in with; offers ITolvernHostApplication when given one. */
class FakeHostContext : public Counted<FUnknown>
{
public:
    explicit FakeHostContext (FakeHostApplication* applicationToOffer = nullptr) : application (applicationToOffer) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        if (application != nullptr && sameId (iid, Tolvern::ITolvernHostApplication::iid))
            return application->queryInterface (iid, obj);

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

private:
    FakeHostApplication* application;
};

class MemoryStream : public Counted<Steinberg::IBStream>
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown::iid) || sameId (iid, Steinberg::IBStream::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = std::max (0, std::min (numBytes, (int32) data.size() - position));
        std::memcpy (buffer, data.data() + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;

        data.resize (std::max (data.size(), (size_t) (position + numBytes)));
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (int32) data.size());
        position = std::max (0, std::min ((int32) data.size(), base + (int32) pos));

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

    std::vector<char> data;

private:
    int32 position = 0;
};

/** One parameter's points in a block, as a host fills them for process and reads them back. A later point at
    the offset of an earlier one takes its place, as in Ardour's queue. */
class ParameterQueue : public Counted<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParameterQueue (ParamID idToUse) : id (idToUse) {}

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kInvalidArgument;

        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
    {
        for (index = 0; index < getPointCount(); ++index)
        {
            if (points[(size_t) index].offset == sampleOffset)
            {
                points[(size_t) index].value = value;
                return kResultOk;
            }
        }

        points.push_back ({ sampleOffset, value });
        return kResultOk;
    }

    struct Point
    {
        int32 offset;
        ParamValue value;
    };

    const ParamID id;
    std::vector<Point> points;
};

/** The parameter changes of one block, either way. */
class ParameterChanges : public Counted<Steinberg::Vst::IParameterChanges>
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        for (index = 0; index < getParameterCount(); ++index)
            if (queues[(size_t) index].id == id)
                return &queues[(size_t) index];

        queues.emplace_back (id);
        return &queues.back();
    }

    void add (ParamID id, ParamValue value)
    {
        int32 index = 0;
        addParameterData (id, index)->addPoint (0, value, index);
    }

    /** The last point of every parameter. */
    std::map<ParamID, ParamValue> lastValues() const
    {
        std::map<ParamID, ParamValue> values;

        for (const auto& queue : queues)
            if (! queue.points.empty())
                values[queue.id] = queue.points.back().value;

        return values;
    }

private:
    std::deque<ParameterQueue> queues;
};

/** The host's side of the controller, as Ardour keeps it: the host shows its own copy of the values, which takes
    in each value it sets and each the plug-in reports as an edit of its own, and queues these for its next block
    in place of anything it had queued for that parameter. Asked to read the values again, it takes in each that
    differs from its copy and queues that. Ardour 7 applies the plug-in's edits only with its next block, after
    everything it queued for that block: a host made to do so as well keeps them aside until then. Counts the
    restarts it is asked for, which come on any thread. */
class ComponentHandler : public Counted<Steinberg::Vst::IComponentHandler>
{
public:
    explicit ComponentHandler (bool appliesEditsWithNextBlock = false) : editsWithNextBlock (appliesEditsWithNextBlock) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown::iid) || sameId (iid, Steinberg::Vst::IComponentHandler::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    tresult PLUGIN_API beginEdit (ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (ParamID) override { return kResultOk; }

    tresult PLUGIN_API performEdit (ParamID id, ParamValue value) override
    {
        const std::scoped_lock lock (mutex);
        shown[id] = value;

        if (editsWithNextBlock)
            edits.emplace_back (id, value);
        else
            queued->add (id, value);

        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Steinberg::Vst::kLatencyChanged) != 0)
            ++latencyRestarts;

        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
        {
            ++valueRestarts;
            readValues();
        }

        return kResultOk;
    }

    /** Starts the host's copy from the defaults of the controller's parameters but its program parameter, and
        reads them from that controller from now on. */
    void follow (IEditController& controllerToRead)
    {
        const std::scoped_lock lock (mutex);
        controller = &controllerToRead;

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) == 0)
                shown[info.id] = info.defaultNormalizedValue;
        }
    }

    /** Takes a value as the host's own: it shows it, and queues it for its next block. */
    void queue (ParamID id, ParamValue value)
    {
        const std::scoped_lock lock (mutex);
        shown[id] = value;
        queued->add (id, value);
    }

    /** What the host sends with its next block; its queue is empty again. */
    std::unique_ptr<ParameterChanges> takeQueued()
    {
        const std::scoped_lock lock (mutex);

        for (const auto& [id, value] : edits)
            queued->add (id, value);

        edits.clear();
        return std::exchange (queued, std::make_unique<ParameterChanges>());
    }

    /** The host's own copy of the values, which it shows. */
    std::map<ParamID, ParamValue> hostsCopy()
    {
        const std::scoped_lock lock (mutex);
        return shown;
    }

    std::atomic<int> latencyRestarts { 0 }, valueRestarts { 0 };

private:
    void readValues()
    {
        const std::scoped_lock lock (mutex);

        if (controller == nullptr)
            return;

        for (auto& [id, value] : shown)
        {
            if (const auto read = controller->getParamNormalized (id); read != value)
            {
                value = read;
                queued->add (id, read);
            }
        }
    }

    const bool editsWithNextBlock;
    std::mutex mutex;
    IEditController* controller = nullptr;
    std::unique_ptr<ParameterChanges> queued = std::make_unique<ParameterChanges>();
    std::vector<std::pair<ParamID, ParamValue>> edits;
    std::map<ParamID, ParamValue> shown;
};

#pragma GCC diagnostic pop

std::string asciiOf (const Steinberg::Vst::String128 text)
{
    std::string result;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += (char) text[i];

    return result;
}

/** One instance as a host runs it: the component and its controller, both initialised with the host's
    context and joined through their connection points (which is when the plug-in meets its host). A host's
    handler, if given, is the controller's before that, as JUCE's hosting and Ardour give it. */
class RawInstance
{
public:
    RawInstance (IPluginFactory& factory, FUnknown* hostContext, ComponentHandler* handler = nullptr)
    {
        PClassInfo info {};
        factory.getClassInfo (0, &info);

        if (factory.createInstance (info.cid, IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk)
            return;

        component->initialize (hostContext);

        TUID controllerId {};
        component->getControllerClassId (controllerId);

        if (factory.createInstance (controllerId, IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk)
            return;

        controller->initialize (hostContext);

        if (handler != nullptr)
            controller->setComponentHandler (handler);

        component->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        // Joined, the controller lists the parameters.
        if (handler != nullptr)
            handler->follow (*controller);
    }

    ~RawInstance()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    RawInstance (const RawInstance&) = delete;
    RawInstance& operator= (const RawInstance&) = delete;

    /** The XML text of the component state the host would store. */
    std::string stateText()
    {
        MemoryStream stream;

        if (component->getState (&stream) != kResultOk || stream.data.size() < 9 || std::memcmp (stream.data.data(), "VC2!", 4) != 0)
            return {};

        uint32 length = 0;
        std::memcpy (&length, stream.data.data() + 4, 4);
        return std::string (stream.data.data() + 8, std::min ((size_t) length, stream.data.size() - 8));
    }

    /** Polls the state until it holds the text, for at most a few seconds. */
    bool waitForState (const std::string& text)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (stateText().find (text) != std::string::npos)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    /** Activates stereo processing at 48 kHz in 512-sample blocks, as a host does before its first block, in
        real time or, for a render, offline. */
    bool startProcessing (Steinberg::Vst::IComponentHandler& handler, int32 mode = Steinberg::Vst::kRealtime)
    {
        using namespace Steinberg::Vst;

        if (component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            return false;

        processMode = mode;
        controller->setComponentHandler (&handler);
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        ProcessSetup setup { mode, kSample32, blockSize, 48000.0 };
        return processor->setupProcessing (setup) == kResultOk && component->setActive (true) == kResultOk
            && processor->setProcessing (true) == kResultOk;
    }

    /** One block of silence with the host's parameter changes; returns the last value of each parameter that
        the plug-in reports back. */
    std::map<ParamID, ParamValue> process (ParameterChanges& input)
    {
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        return process (left.data(), right.data(), input);
    }

    /** One block of the two channels, in place, with the host's parameter changes. */
    std::map<ParamID, ParamValue> process (float* left, float* right, ParameterChanges& input)
    {
        std::array<float*, 2> channels { left, right };
        Steinberg::Vst::AudioBusBuffers inputs {}, outputs {};
        inputs.numChannels = outputs.numChannels = 2;
        inputs.channelBuffers32 = outputs.channelBuffers32 = channels.data();

        ParameterChanges output;
        Steinberg::Vst::ProcessData data {};
        data.processMode = processMode;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputParameterChanges = &input;
        data.outputParameterChanges = &output;
        processor->process (data);
        return output.lastValues();
    }

    /** One block with what the host queued for it. */
    std::map<ParamID, ParamValue> process (ComponentHandler& host)
    {
        return process (*host.takeQueued());
    }

    /** A block of no samples and no buses, with what the host queued: how a host flushes its parameter changes
        while it is stopped. Returns what the plug-in reports back. */
    std::map<ParamID, ParamValue> flush (ComponentHandler& host)
    {
        const auto input = host.takeQueued();
        ParameterChanges output;
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.inputParameterChanges = input.get();
        data.outputParameterChanges = &output;
        processor->process (data);
        return output.lastValues();
    }

    /** The ID of the parameter at that place in the controller's list. */
    ParamID parameterId (int32 index)
    {
        Steinberg::Vst::ParameterInfo info {};
        controller->getParameterInfo (index, info);
        return info.id;
    }

    /** The component's state as a host stores it. */
    std::vector<char> state()
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.data;
    }

    /** Restores a stored state as a host reopening a session does: the component, then the controller. */
    void restore (const std::vector<char>& stored)
    {
        MemoryStream stream;
        stream.data = stored;
        component->setState (&stream);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&stream);
    }

    /** The controller's copy of the parameter's value, which a host reads to show it. */
    ParamValue controllerValue (int32 index)
    {
        return controller->getParamNormalized (parameterId (index));
    }

    /** The parameter's value in the plug-in itself, not the controller's copy of it. */
    ParamValue pluginValue (int32 index)
    {
        MemoryStream stream;
        controller->setComponentState (&stream);
        return controller->getParamNormalized (parameterId (index));
    }

    IComponent* component = nullptr;
    IEditController* controller = nullptr;

    static constexpr int32 blockSize = 512;

private:
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    int32 processMode = Steinberg::Vst::kRealtime;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
};

TEST (RawVst3, ExportsExactlyTheThreeEntryPoints)
{
    const auto command = "nm -D --defined-only '" + bundleBinary + "' | awk '{ print $NF }' | sort";
    std::string output;

    if (auto* pipe = popen (command.c_str(), "r"))
    {
        std::array<char, 256> line {};

        while (fgets (line.data(), (int) line.size(), pipe) != nullptr)
            output += line.data();

        pclose (pipe);
    }

    EXPECT_EQ (output, "GetPluginFactory\nModuleEntry\nModuleExit\n");
}

TEST (RawVst3, FactoryReportsTheMakerAndItsFlags)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Tolvern");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (std::string (info.url).back(), '/');
    EXPECT_NE (std::string (info.email).find ('@'), std::string::npos);
}

TEST (RawVst3, BothClassesCarryTheIdentity)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    ASSERT_EQ (module.factory->countClasses(), 2);

    FUnknown* unknown = module.factory;
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (unknown->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    struct Expected
    {
        const char* category;
        std::array<unsigned char, 16> classId;
    };

    const std::array<Expected, 2> expected { {
        { "Audio Module Class", classIdWithSecondWord ({ 0x91, 0x82, 0xFA, 0xEB }) },
        { "Component Controller Class", classIdWithSecondWord ({ 0x12, 0x34, 0xAB, 0xCD }) },
    } };

    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);

        EXPECT_STREQ (info.category, expected[(size_t) i].category);
        EXPECT_EQ (bytesOf (info.cid), expected[(size_t) i].classId);
        EXPECT_STREQ (info.name, "Tolvern Korvane");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.vendor, "Tolvern");
        EXPECT_STREQ (info.version, "1.1.4");
        EXPECT_STREQ (info.sdkVersion, "VST 3.8.0");
        EXPECT_STREQ (info.subCategories, "Fx|Reverb");
        EXPECT_EQ (info.classFlags, 0u);
    }

    factory2->release();
}

TEST (RawVst3, UnloadLeavesNoThreadAndReloadWorks)
{
    const auto threadsBefore = countThreads();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        Module module;
        ASSERT_NE (module.factory, nullptr);

        PClassInfo info {};
        ASSERT_EQ (module.factory->getClassInfo (0, &info), kResultOk);

        IComponent* component = nullptr;
        ASSERT_EQ (module.factory->createInstance (info.cid, IComponent::iid, reinterpret_cast<void**> (&component)), kResultOk);
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->initialize (nullptr), kResultOk);
        EXPECT_EQ (component->terminate(), kResultOk);
        component->release();
    }

    EXPECT_EQ (countThreads(), threadsBefore);
}

TEST (RawVst3, ControllerListsTheParametersInLayoutOrder)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;
    {
        RawInstance instance (*module.factory, &context);
        ASSERT_NE (instance.controller, nullptr);

        const std::vector<std::string> titles { "Speaker", "Speaker Active", "Speaker Amount", "Wall", "Space",
                                                "Space Active", "Space Mix", "Reverb Length", "Bypass", "Program" };
        ASSERT_EQ (instance.controller->getParameterCount(), (int32) titles.size());

        for (int32 i = 0; i < (int32) titles.size(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            ASSERT_EQ (instance.controller->getParameterInfo (i, info), kResultOk);
            EXPECT_EQ (asciiOf (info.title), titles[(size_t) i]) << i;
        }

        Steinberg::Vst::ParameterInfo bypass {}, program {};
        instance.controller->getParameterInfo (8, bypass);
        EXPECT_NE (bypass.flags & Steinberg::Vst::ParameterInfo::kIsBypass, 0);
        instance.controller->getParameterInfo (9, program);
        EXPECT_NE (program.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange, 0);
        EXPECT_EQ (program.stepCount, 40);
    }
    EXPECT_EQ (context.references.load(), 0);
}

TEST (RawVst3, ComponentOffersTheMakersExtension)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;
    RawInstance instance (*module.factory, &context);
    ASSERT_NE (instance.component, nullptr);

    Tolvern::ITolvernAudioProcessor* extension = nullptr;
    ASSERT_EQ (instance.component->queryInterface (Tolvern::ITolvernAudioProcessor::iid, reinterpret_cast<void**> (&extension)), kResultOk);
    ASSERT_NE (extension, nullptr);
    EXPECT_EQ (extension->sendCustomData (nullptr, nullptr, 0), 0x8000000000000001ull);
    EXPECT_EQ (extension->release(), 1u);

    void* obj = extension;
    EXPECT_NE (extension->queryInterface (FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);

    // An ID nobody implements: the framework's component answers kResultFalse.
    const TUID unknownId { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    obj = extension;
    EXPECT_NE (instance.component->queryInterface (unknownId, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);
}

TEST (RawVst3, TheMakersHostIsKeptUntilTheInstanceGoes)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostApplication application;
    FakeHostContext context (&application);
    {
        RawInstance instance (*module.factory, &context);
        ASSERT_NE (instance.component, nullptr);
        EXPECT_EQ (application.references.load(), 1);

        // The plug-in joined its host on this thread, so its own message thread loads the preset.
        EXPECT_TRUE (instance.waitForState (R"(PresetName="Room")")) << instance.stateText();
    }
    EXPECT_EQ (application.references.load(), 0);
    EXPECT_EQ (context.references.load(), 0);
}

TEST (RawVst3, APlainHostKeepsTheDefaultPreset)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;
    RawInstance instance (*module.factory, &context);
    ASSERT_NE (instance.component, nullptr);

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_NE (instance.stateText().find (R"(<KorvaneState PluginVersion="1.1.4" PresetName="Elevator Speaker">)"), std::string::npos)
        << instance.stateText();
}

/** The host's program list as IUnitInfo gives it. */
std::vector<std::string> programNames (IComponent& component)
{
    Steinberg::Vst::IUnitInfo* units = nullptr;
    std::vector<std::string> names;

    if (component.queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != kResultOk)
        return names;

    Steinberg::Vst::ProgramListInfo list {};

    if (units->getProgramListCount() == 1 && units->getProgramListInfo (0, list) == kResultOk)
    {
        for (int32 i = 0; i < list.programCount; ++i)
        {
            Steinberg::Vst::String128 name {};
            units->getProgramName (list.id, i, name);
            names.push_back (asciiOf (name));
        }
    }

    units->release();
    return names;
}

void writeUserPreset (const std::string& name)
{
    const auto folder = std::filesystem::path (std::getenv ("HOME")) / "Documents" / "Tolvern" / "Korvane" / "User Presets";
    std::filesystem::create_directories (folder);
    std::ofstream (folder / (name + ".xml")) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaneState PresetName=\""
                                             << name << "\">\r\n  <PARAM id=\"Wall\" value=\"0.5\"/>\r\n</KorvaneState>\r\n";
}

TEST (RawVst3, ProgramListFollowsTheHost)
{
    writeUserPreset ("Zulu");
    writeUserPreset ("Alpha");
    Module module;
    ASSERT_NE (module.factory, nullptr);

    {
        FakeHostContext context;
        RawInstance instance (*module.factory, &context);
        ASSERT_NE (instance.component, nullptr);
        const auto names = programNames (*instance.component);
        ASSERT_EQ (names.size(), 41u);
        EXPECT_EQ (names[0], "Room");
        EXPECT_EQ (names[3], "Elevator Speaker");
        EXPECT_EQ (names[40], "Walkie Talkie, Outdoor");
    }

    FakeHostApplication application;
    FakeHostContext context (&application);
    RawInstance instance (*module.factory, &context);
    ASSERT_NE (instance.component, nullptr);
    const auto names = programNames (*instance.component);
    ASSERT_EQ (names.size(), 43u);
    EXPECT_EQ (names[0], "Alpha");
    EXPECT_EQ (names[1], "Zulu");
    EXPECT_EQ (names[2], "Room");
}

// The program "Cathedral" as the host's program parameter gives it: the third of 41.
constexpr ParamValue cathedralProgram = 2.0 / 40.0;

/** The place of the host's program parameter in the controller's list, after the eight and the bypass. */
constexpr int32 programParameter = 9;

using Values = std::array<ParamValue, 8>;

/** The user's values of the eight parameters, normalised, each on a step and none equal to Cathedral's. */
constexpr Values usersValues { 5.0 / 9.0, 1.0, 0.25, 0.75, 20.0 / 38.0, 0.0, 0.125, 0.3 };

/** The preset "Cathedral", normalised as the host sees it. */
constexpr Values cathedralValues { 0.0, 0.0, 0.5, 0.0, 12.0 / 38.0, 1.0, 1.0, 0.5 };

/** Sets the user's values as a host does: on the controller at once, and for the processor in the next block. */
void setUsersValues (RawInstance& instance, ComponentHandler& host)
{
    for (int32 i = 0; i < (int32) usersValues.size(); ++i)
    {
        instance.controller->setParamNormalized (instance.parameterId (i), usersValues[(size_t) i]);
        host.queue (instance.parameterId (i), usersValues[(size_t) i]);
    }
}

/** Chooses a program as Ardour does: queued for the processor's next block, and on the controller at once. */
void chooseProgram (RawInstance& instance, ComponentHandler& host, ParamValue program)
{
    const auto id = instance.parameterId (programParameter);
    host.queue (id, program);
    instance.controller->setParamNormalized (id, program);
}

/** The host takes what the plug-in reported as the plug-in's own change, and sends it back in the next block. */
void sendBack (RawInstance& instance, ComponentHandler& host, const std::map<ParamID, ParamValue>& reported)
{
    for (const auto& [id, value] : reported)
    {
        instance.controller->setParamNormalized (id, value);
        host.queue (id, value);
    }

    instance.process (host);
}

/** The plug-in's own values after the block: they were reported back as they are, if at all, and the host
    shows them. */
void expectAgreement (RawInstance& instance, ComponentHandler& host, const std::map<ParamID, ParamValue>& reported,
                      const Values& expected)
{
    const auto shown = host.hostsCopy();

    for (int32 i = 0; i < (int32) expected.size(); ++i)
    {
        const auto id = instance.parameterId (i);

        if (const auto value = reported.find (id); value != reported.end())
            EXPECT_NEAR (value->second, expected[(size_t) i], 1.0e-6) << "parameter " << i << " reported stale";

        EXPECT_NEAR (shown.at (id), expected[(size_t) i], 1.0e-6) << "the host shows parameter " << i << " stale";

        EXPECT_NEAR (instance.pluginValue (i), expected[(size_t) i], 1.0e-6) << "parameter " << i;
    }
}

TEST (RawVst3, WhatTheHostSendsAfterAProgramChangeWins)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;

    // A session's stored plug-in: the default preset, then the user's values.
    std::vector<char> stored;
    {
        ComponentHandler host;
        RawInstance instance (*module.factory, &context, &host);
        ASSERT_TRUE (instance.startProcessing (host));
        setUsersValues (instance, host);
        instance.process (host);
        stored = instance.state();
    }

    enum class After
    {
        nothing,
        edits,
        restore,
        restoreWithEditsLate
    };

    // What the host sends after the program change and before the next block: nothing, the user's edits (in the
    // same block as the program change), or, reopening a session that remembers its last preset, the stored
    // values and then the stored state; the last also to a host that applies the plug-in's edits only with its
    // next block, after what it queued itself, as Ardour 7 does.
    for (const auto after : { After::nothing, After::edits, After::restore, After::restoreWithEditsLate })
    {
        SCOPED_TRACE ((int) after);
        ComponentHandler host (after == After::restoreWithEditsLate);
        RawInstance instance (*module.factory, &context, &host);
        ASSERT_TRUE (instance.startProcessing (host));
        instance.process (host);

        // The host shows the program's values before its choice returns.
        chooseProgram (instance, host, cathedralProgram);
        const auto shown = host.hostsCopy();

        for (int32 i = 0; i < (int32) cathedralValues.size(); ++i)
            EXPECT_NEAR (shown.at (instance.parameterId (i)), cathedralValues[(size_t) i], 1.0e-6) << "the host shows parameter " << i << " stale";

        if (after != After::nothing)
            setUsersValues (instance, host);

        if (after == After::restore || after == After::restoreWithEditsLate)
            instance.restore (stored);

        const auto program = instance.parameterId (programParameter);
        const auto reported = instance.process (host);

        // The stored state names "Elevator Speaker", the fourth program: the restore chose it after the host's "Cathedral".
        if (const auto value = reported.find (program); value != reported.end())
            EXPECT_NEAR (value->second, after >= After::restore ? 3.0 / 40.0 : cathedralProgram, 1.0e-9) << "program reported stale";

        sendBack (instance, host, reported);
        expectAgreement (instance, host, reported, after == After::nothing ? cathedralValues : usersValues);
    }
}

// A host that reads a new instance's values through its controller, as Ardour does on inserting one, queues for
// its first block each that differs from the parameter's default: "Space" of "Elevator Speaker". Its own values
// it also only queues for that block. Whatever it does before the block, its last word wins: a program over what
// it queued before, and what it queues after a program over the program, a value equal to the instance's start
// among them.
TEST (RawVst3, BeforeTheFirstBlockTheHostsLastWordWins)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;
    constexpr int32 space = 4, reverbLength = 7;

    enum class Source
    {
        start,
        user
    };

    struct Queued
    {
        int32 parameter;
        Source source;
    };

    struct Case
    {
        const char* what;
        std::vector<Queued> before, after;
    };

    std::vector<Queued> storedValues;

    for (int32 i = 0; i < 8; ++i)
        storedValues.push_back ({ i, Source::user });

    for (const auto& c : { Case { "the echo, then the program", {}, {} },
                           Case { "the echo and a value, then the program", { { reverbLength, Source::user } }, {} },
                           Case { "the echo, the program, then Space back at its start", {}, { { space, Source::start } } },
                           Case { "the echo, the program, then a reopened session's stored values", {}, storedValues } })
    {
        SCOPED_TRACE (c.what);
        ComponentHandler host;
        RawInstance instance (*module.factory, &context, &host);
        Values start {};

        for (int32 i = 0; i < (int32) start.size(); ++i)
            start[(size_t) i] = instance.pluginValue (i);

        ASSERT_NE (start[space], cathedralValues[space]);
        ASSERT_EQ (start[reverbLength], cathedralValues[reverbLength]);
        ASSERT_EQ (host.hostsCopy().at (instance.parameterId (space)), start[space]) << "no echo of the start is queued";
        ASSERT_TRUE (instance.startProcessing (host));

        const auto queue = [&] (const std::vector<Queued>& values)
        {
            for (const auto& q : values)
                host.queue (instance.parameterId (q.parameter), (q.source == Source::start ? start : usersValues)[(size_t) q.parameter]);
        };

        auto expected = cathedralValues;

        for (const auto& q : c.after)
            expected[(size_t) q.parameter] = (q.source == Source::start ? start : usersValues)[(size_t) q.parameter];

        queue (c.before);
        chooseProgram (instance, host, cathedralProgram);
        queue (c.after);
        const auto reported = instance.process (host);
        expectAgreement (instance, host, reported, expected);
    }
}

// A stopped host only flushes its parameter changes, with calls of no samples and no buses, in which the
// plug-in processes nothing. A program it chooses then shows in its copy and in the controller's at once, and
// no flush reports anything stale.
TEST (RawVst3, AProgramChosenWhileTheHostOnlyFlushesShowsAtOnce)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;
    ComponentHandler host;
    RawInstance instance (*module.factory, &context, &host);
    ASSERT_TRUE (instance.startProcessing (host));
    instance.flush (host);

    chooseProgram (instance, host, cathedralProgram);
    std::map<ParamID, ParamValue> reported;

    for (int flush = 0; flush < 20; ++flush)
        for (const auto& [id, value] : instance.flush (host))
            reported[id] = value;

    for (int32 i = 0; i < (int32) cathedralValues.size(); ++i)
        EXPECT_NEAR (instance.controllerValue (i), cathedralValues[(size_t) i], 1.0e-6) << "the controller shows parameter " << i << " stale";

    expectAgreement (instance, host, reported, cathedralValues);
}

// Reopening a session that remembers its last preset, as Ardour does: the program, then the stored values queued
// for the first block, then the stored state, which lands while that block runs. Nothing of the program comes
// back over the stored state, whichever of the two the plug-in takes first.
TEST (RawVst3, AStateRestoredWhileTheFirstBlockRunsStands)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;

    // The stored state: a new instance's, "Elevator Speaker" with its values.
    std::vector<char> stored;
    Values start {};
    {
        RawInstance instance (*module.factory, &context);
        stored = instance.state();

        for (int32 i = 0; i < (int32) start.size(); ++i)
            start[(size_t) i] = instance.pluginValue (i);
    }

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        ComponentHandler host;
        RawInstance instance (*module.factory, &context, &host);
        ASSERT_TRUE (instance.startProcessing (host));

        chooseProgram (instance, host, cathedralProgram);

        for (int32 i = 0; i < (int32) start.size(); ++i)
            host.queue (instance.parameterId (i), start[(size_t) i]);

        std::atomic<bool> go { false };
        std::thread audio ([&]
        {
            while (! go)
                std::this_thread::yield();

            instance.process (host);
        });

        go = true;
        instance.restore (stored);
        audio.join();

        for (int32 i = 0; i < (int32) start.size(); ++i)
            ASSERT_NEAR (instance.pluginValue (i), start[(size_t) i], 1.0e-6) << "parameter " << i;
    }
}

TEST (RawVst3, ValuesGivenWithTheFirstBlockSoundAtOnceAsAfterALeadIn)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    FakeHostContext context;
    ComponentHandler handler;
    constexpr int32 speakerActive = 1, spaceMix = 6, blocks = 120, leadInBlocks = 94;

    // Noise bursts, a tenth of a second each, a quarter of a second apart.
    std::array<std::vector<float>, 2> signal;
    uint32_t noise = 1;

    for (auto& channel : signal)
    {
        channel.assign ((size_t) (blocks * RawInstance::blockSize), 0.0f);

        for (size_t i = 0; i < channel.size(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            channel[i] = i % 12000 < 4800 ? 0.5f * ((float) (noise >> 8) / 16777216.0f - 0.5f) : 0.0f;
        }
    }

    // "Cathedral" chosen before the first block, which carries it, the speaker switched on and a mix of 0.25: the
    // output equals that of an instance given the same and a lead-in of silence, with no glide from the instance's
    // starting preset. Only the convolution's partitions stand at another phase after the lead-in, and round differently.
    for (const auto mode : { Steinberg::Vst::kRealtime, Steinberg::Vst::kOffline })
    {
        SCOPED_TRACE (mode == Steinberg::Vst::kRealtime ? "real time" : "offline");
        RawInstance given (*module.factory, &context), ledIn (*module.factory, &context);
        std::array<ParameterChanges, 2> first;

        for (auto [instance, changes] : { std::pair { &given, &first[0] }, std::pair { &ledIn, &first[1] } })
        {
            ASSERT_TRUE (instance->startProcessing (handler, mode));
            const auto program = instance->parameterId (9);
            instance->controller->setParamNormalized (program, cathedralProgram);
            changes->add (program, cathedralProgram);
            changes->add (instance->parameterId (speakerActive), 1.0);
            changes->add (instance->parameterId (spaceMix), 0.25);
        }

        // In real time the space comes in when it is ready: the host starts playing later.
        if (mode == Steinberg::Vst::kRealtime)
            std::this_thread::sleep_for (std::chrono::seconds (5));

        std::array<std::array<std::vector<float>, 2>, 2> outputs;

        for (const auto leadIn : { 0, leadInBlocks })
        {
            auto& instance = leadIn == 0 ? given : ledIn;
            auto& output = outputs[leadIn == 0 ? 0 : 1];
            output = signal;

            for (auto& channel : output)
                channel.insert (channel.begin(), (size_t) (leadIn * RawInstance::blockSize), 0.0f);

            for (int32 block = 0; block < blocks + leadIn; ++block)
            {
                ParameterChanges none;
                const auto at = (size_t) (block * RawInstance::blockSize);
                instance.process (output[0].data() + at, output[1].data() + at, block == 0 ? first[leadIn == 0 ? 0 : 1] : none);
            }

            for (auto& channel : output)
                channel.erase (channel.begin(), channel.begin() + leadIn * RawInstance::blockSize);
        }

        auto largest = 0.0f, difference = 0.0f;

        for (size_t channel = 0; channel < 2; ++channel)
        {
            for (size_t i = 0; i < outputs[0][channel].size(); ++i)
            {
                largest = std::max (largest, std::abs (outputs[1][channel][i]));
                difference = std::max (difference, std::abs (outputs[0][channel][i] - outputs[1][channel][i]));
            }
        }

        EXPECT_GT (largest, 0.01f);
        EXPECT_LT (difference, 1.0e-5f);
    }
}

} // namespace
