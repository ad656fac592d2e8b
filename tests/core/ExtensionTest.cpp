/*
 * Tests the processor's extension interface and its handshake with the maker's host interface,
 * using the fakes from FakeHost.h. The processor answers queryIAudioProcessor with its own
 * extension object only for that extension's ID. setIHostApplication asks the passed host context
 * for ITolvernHostApplication and keeps what it gets, releasing it when a second one replaces it
 * or when the processor is destroyed. Reference counts on the fakes show that every reference
 * taken is given back exactly once.
 */
#include "core/FakeHost.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

using FakeHost::FakeHostApplication;
using FakeHost::FakeHostContext;
using Steinberg::kNoInterface;
using Steinberg::kResultOk;
using Tolvern::ITolvernAudioProcessor;
using Tolvern::ITolvernHostApplication;
using Tolvern::Korvane::PluginProcessor;


// Copies the 16 bytes of an ID in memory order, so IDs compare as plain byte arrays and a failed
// check prints each byte.
std::array<unsigned char, 16> bytesOf (const Steinberg::FUID& id)
{
    std::array<unsigned char, 16> bytes {};
    std::memcpy (bytes.data(), id.toTUID(), 16);
    return bytes;
}

TEST (Extension, InterfaceIdsAreTheDeclarationWordsMostSignificantByteFirst)
{
    // The expected bytes are written out in order; a mismatch means the ID's bytes in memory do
    // not follow its declaration.
    EXPECT_EQ (bytesOf (ITolvernAudioProcessor::iid),
               (std::array<unsigned char, 16> { 0xB0, 0x66, 0x00, 0x50, 0xCC, 0xF5, 0x40, 0xE4,
                                                0xB0, 0x55, 0x9F, 0x29, 0x50, 0xBC, 0xB7, 0x92 }));
    EXPECT_EQ (bytesOf (ITolvernHostApplication::iid),
               (std::array<unsigned char, 16> { 0xF5, 0x05, 0x20, 0x6A, 0x8C, 0xB8, 0x4A, 0x35,
                                                0xBB, 0xEE, 0x2C, 0x15, 0x75, 0x6C, 0x2B, 0x9D }));
}

TEST (Extension, TheProcessorHandsOutItsExtensionForItsIdAlone)
{
    PluginProcessor processor;
    void* obj = nullptr;

    // A successful query hands out the processor's own extension, with one reference added for the
    // caller.
    ASSERT_EQ (processor.queryIAudioProcessor (ITolvernAudioProcessor::iid.toTUID(), &obj), kResultOk);
    auto* extension = static_cast<ITolvernAudioProcessor*> (obj);
    EXPECT_EQ (extension, processor.extension.get());
    // Two references: the one the processor holds and the one just handed out.
    EXPECT_EQ (processor.extension->refCount.load(), 2);
    EXPECT_EQ (extension->release(), 1u);
    // Reaching zero does not end the object here, since the test goes on to call it.
    EXPECT_EQ (extension->release(), 0u);
    EXPECT_EQ (extension->addRef(), 1u);

    // sendCustomData gives the same fixed result for null arguments and for real ones.
    EXPECT_EQ (extension->sendCustomData (nullptr, nullptr, 0), 0x8000000000000001ull);
    Steinberg::uint8 bytes[3] { 1, 2, 3 };
    EXPECT_EQ (extension->sendCustomData ("anything", bytes, sizeof (bytes)), 0x8000000000000001ull);

    for (const auto* other : { Steinberg::FUnknown_iid, Tolvern::ITolvernHostApplication_iid })
    {
        // obj is set to a non-null value before each query so the check below shows that a refused
        // query clears it.
        obj = &processor;
        EXPECT_EQ (processor.queryIAudioProcessor (other, &obj), kNoInterface);
        EXPECT_EQ (obj, nullptr);
        obj = &processor;
        EXPECT_EQ (extension->queryInterface (other, &obj), kNoInterface);
        EXPECT_EQ (obj, nullptr);
    }

    // Back to the processor's single reference: the refused queries added none.
    EXPECT_EQ (processor.extension->refCount.load(), 1);
}

TEST (Extension, AHostOfferingItsInterfaceIsKeptAndReleasedOnce)
{
    FakeHostApplication first, second;
    {
        PluginProcessor processor;
        FakeHostContext firstContext (&first, kResultOk);
        processor.setIHostApplication (&firstContext);
        // The context's answer added one reference, which the processor now holds.
        EXPECT_EQ (processor.hostApplication.load(), &first);
        EXPECT_EQ (first.references.load(), 1);

        // On the message thread the maker's host gets its preset at once.
        EXPECT_EQ (processor.apvts->state.getProperty ("PresetName").toString(), "Room");

        // A second handshake releases the interface held before.
        FakeHostContext secondContext (&second, kResultOk);
        processor.setIHostApplication (&secondContext);
        EXPECT_EQ (processor.hostApplication.load(), &second);
        EXPECT_EQ (first.references.load(), 0);
        EXPECT_EQ (second.references.load(), 1);

        // A later host without it leaves the kept one in place.
        FakeHostContext without (nullptr, kResultOk);
        processor.setIHostApplication (&without);
        // Neither a context that refuses nor a null one clears the kept interface.
        processor.setIHostApplication (nullptr);
        EXPECT_EQ (processor.hostApplication.load(), &second);
    }

    // Destroying the processor released the second interface, and the first was not released a
    // second time.
    EXPECT_EQ (first.references.load(), 0);
    EXPECT_EQ (second.references.load(), 0);
}

TEST (Extension, AHostWithoutItsInterfaceChangesNothing)
{
    FakeHostApplication application;

    // Each refusing result must leave the processor as if no handshake happened; the fake takes no
    // reference for these answers.
    for (const auto answer : { kNoInterface, Steinberg::kResultFalse, Steinberg::kNotImplemented })
    {
        PluginProcessor processor;
        FakeHostContext context (&application, answer);
        processor.setIHostApplication (&context);
        processor.setIHostApplication (nullptr);
        EXPECT_EQ (processor.hostApplication.load(), nullptr) << answer;
        EXPECT_EQ (application.references.load(), 0);
        // Without the interface the preset stays the default one and all 41 programs remain.
        EXPECT_EQ (processor.apvts->state.getProperty ("PresetName").toString(), "Elevator Speaker");
        EXPECT_EQ (processor.getNumPrograms(), 41);
    }
}

} // namespace
