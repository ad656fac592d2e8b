// The preset handler over a plain fake of the plug-in's state: what reaches the state, and in which order.

#include "presets/PresetFixture.h"

namespace PresetFixture
{
namespace
{

TEST_F (PresetTest, RestoreAppliesTheNamedPresetThenTheStoredValues)
{
    writeFile ("Alpha.xml", presetText ("Alpha"));

    const struct
    {
        const char* storedName;
        juce::StringArray calls;
    } cases[] {
        { "Alpha", { "apply:Alpha Wall=0.25", "apply:Alpha Wall=0.75", "list", "name:", "list", "name:Alpha", "host" } },
        { "Gone", { "apply:(absent) Wall=0.75", "list", "name:" } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.storedName);
        FakeState state;
        Tolvern::Korvane::PresetHandler presets (state);
        presets.onPresetListChanged = [&state] { state.calls.add ("list"); };
        presets.onPresetNameChanged = [&state] (const juce::String& name, bool) { state.calls.add ("name:" + name); };
        state.calls.clear();

        presets.restore (juce::ValueTree::fromXml ("<KorvaneState PresetName=\"" + juce::String (test.storedName)
                                                   + "\"><PARAM id=\"Wall\" value=\"0.75\"/></KorvaneState>"));

        EXPECT_EQ (state.calls, test.calls);
    }
}

} // namespace
} // namespace PresetFixture
