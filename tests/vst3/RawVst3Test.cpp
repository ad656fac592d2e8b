// Checks the bundle's exports and factory with nothing between the test and the VST3 interfaces.

#define INIT_CLASS_IID
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <dirent.h>

#include <array>
#include <cstring>
#include <string>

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
using Steinberg::Vst::IComponent;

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

} // namespace
