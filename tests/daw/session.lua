-- Steps of the DAW cases, run by ardour7-lua; run.py starts it and checks what it prints.
-- Usage: ardour7-lua session.lua ACTION SESSION_DIR [ARGS...]
--   edit DIR PRESET WHEN     choose PRESET (saved as the snapshot "preset"), set all eight parameters to other
--                            values (WHEN "later": a second after the program change; "at-once": right after it), save
--   reopen DIR               open the saved session, let it play, print the values, save
--   presets DIR PRESET...    one instance given each preset in turn once the last one has settled
--   instances DIR PRESET...  one track per preset, each instance given its preset right after insertion
--   automate DIR PRESET NAME FROM TO SECONDS
--                            choose PRESET, set the parameter NAME to FROM and write its automation, a straight ramp
--                            from FROM at the start to TO after SECONDS (normalised values), not played yet; save
--   export DIR FILE [NAME]   open the saved session and export its range to DIR/export/FILE.wav with Ardour's own
--                            export (freewheeling) in the export preset EXPORT_PRESET, playing the automation of the
--                            parameter NAME if given
-- Every value is printed as "VALUE <tag> <index> <normalised value> <parameter name>".

local PLUGIN_ID = "ABCDEF019182FAEB5476726E4B72766E"
local PARAMETERS = 8 -- the plug-in's own parameters; the ninth is the host's bypass
local EXPORT_PRESET = "6b6f7276-616e-6500-0000-000000000001" -- run.py's: 32-bit float WAV at the session's rate

local action, dir = arg[1], arg[2]

-- The program change and the parameters' echoes reach Ardour only through process calls, so the
-- transport rolls whenever the plug-in is given something to do.
local function roll()
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	sleep(0.5)
	assert(Session:transport_rolling(), "the transport does not roll")
end

local function new_session(tracks)
	assert(create_session(dir, "daw", 48000), "cannot create a session in " .. dir)
	local list = Session:new_audio_track(2, 2, nil, tracks, "T", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local result = {}
	for track in list:iter() do result[#result + 1] = track end
	return result
end

local function insert_plugin(track)
	local processor = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN_ID, ARDOUR.PluginType.VST3, "")
	assert(not processor:isnil(), "the plug-in is not found")
	assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the plug-in cannot be inserted")
	return processor
end

local function choose_preset(processor, name)
	local plugin = processor:to_insert():plugin(0)
	local preset = plugin:preset_by_label(name)
	assert(preset and preset.valid, "no preset named " .. name)
	assert(plugin:load_preset(preset), "the preset " .. name .. " does not load")
end

local function value(processor, index)
	return ARDOUR.LuaAPI.get_processor_param(processor, index, true)
end

local function print_values(tag, processor)
	local plugin = processor:to_insert():plugin(0)
	for index = 0, PARAMETERS - 1 do
		print(string.format("VALUE %s %d %.9g %s", tag, index, value(processor, index), plugin:parameter_label(index)))
	end
end

-- A value away from the current one: a switch flips, anything else moves by 0.4 of its range (wrapping),
-- kept on the parameter's own steps so that a choice lands on one of its items.
local function other_value(processor, index)
	local plugin = processor:to_insert():plugin(0)
	local _, descriptor = plugin:get_parameter_descriptor(index, ARDOUR.ParameterDescriptor())
	local current = value(processor, index)
	if descriptor[2].toggled then
		return 1 - current
	end
	local step = descriptor[2].step
	local moved = current + 0.4
	if moved > 1 then moved = moved - 1 end
	return math.floor(moved / step + 0.5) * step
end

local function values_of(processor)
	local result = {}
	for index = 0, PARAMETERS - 1 do result[index] = value(processor, index) end
	return result
end

-- A program's values reach Ardour a few blocks after the program change, later on a busy machine: waits until
-- every instance shows other values than before (at most the given time), then a little more for the rest.
local function settle(processors, before, seconds)
	local function changed(number)
		local now = values_of(processors[number])
		for index = 0, PARAMETERS - 1 do
			if now[index] ~= before[number][index] then return true end
		end
		return false
	end
	for _ = 1, seconds * 10 do
		local all = true
		for number = 1, #processors do all = all and changed(number) end
		if all then break end
		sleep(0.1)
	end
	sleep(0.5)
end

local function parameter_index(processor, name)
	local plugin = processor:to_insert():plugin(0)
	for index = 0, PARAMETERS - 1 do
		if plugin:parameter_label(index) == name then return index end
	end
	error("no parameter named " .. name)
end

local function plugins_of_session()
	local result = {}
	for track in Session:get_tracks():iter() do
		result[#result + 1] = track:nth_plugin(0)
	end
	return result
end

if action == "edit" then
	local preset, when = arg[3], arg[4]
	local processor = insert_plugin(new_session(1)[1])
	roll()
	sleep(2) -- well after insertion: a program change right after it is the instances action's case
	print_values("start", processor)
	local start = values_of(processor)
	choose_preset(processor, preset)
	settle({ processor }, { start }, 10)
	print_values("preset", processor)
	Session:save_state("preset") -- a snapshot of the preset's own state, beside the session
	local targets = {}
	for index = 0, PARAMETERS - 1 do
		targets[index] = other_value(processor, index)
	end
	local function set_targets()
		for index = 0, PARAMETERS - 1 do
			ARDOUR.LuaAPI.set_processor_param(processor, index, targets[index])
		end
	end
	if when == "at-once" then
		-- Another program with every value at its target, so that choosing the preset again
		-- changes all eight values and the edits right after it set them all back.
		local chosen = values_of(processor)
		choose_preset(processor, preset == "Room" and "Hallway" or "Room")
		settle({ processor }, { chosen }, 10)
		set_targets()
		sleep(1)
		choose_preset(processor, preset)
	end
	set_targets()
	for index = 0, PARAMETERS - 1 do
		print(string.format("VALUE target %d %.9g", index, targets[index]))
	end
	sleep(0.3)
	print_values("soon", processor)
	sleep(1)
	print_values("later", processor)
	Session:save_state("")
elseif action == "reopen" then
	assert(load_session(dir, "daw"), "cannot open the session in " .. dir)
	roll()
	sleep(2)
	for number, processor in ipairs(plugins_of_session()) do
		assert(not processor:isnil(), "track " .. number .. " lost its plug-in")
		print_values("reopened" .. number, processor)
	end
	Session:save_state("")
elseif action == "presets" then
	-- One instance, given one preset after another with time to settle: what each preset shows.
	local processor = insert_plugin(new_session(1)[1])
	roll()
	for number, preset in ipairs({ table.unpack(arg, 3) }) do
		local before = values_of(processor)
		choose_preset(processor, preset)
		settle({ processor }, { before }, 10)
		print_values("preset" .. number, processor)
	end
elseif action == "instances" then
	local presets = { table.unpack(arg, 3) }
	local tracks = new_session(#presets)
	roll()
	local processors, before = {}, {}
	for number, preset in ipairs(presets) do
		processors[number] = insert_plugin(tracks[number])
		before[number] = values_of(processors[number])
		choose_preset(processors[number], preset)
	end
	settle(processors, before, 10)
	for number, processor in ipairs(processors) do
		print_values("instance" .. number, processor)
	end
elseif action == "automate" then
	local preset, name, from, to, seconds = arg[3], arg[4], tonumber(arg[5]), tonumber(arg[6]), tonumber(arg[7])
	local processor = insert_plugin(new_session(1)[1])
	roll()
	local start = values_of(processor)
	choose_preset(processor, preset)
	settle({ processor }, { start }, 10)
	local index = parameter_index(processor, name)
	ARDOUR.LuaAPI.set_processor_param(processor, index, from)
	local _, list = ARDOUR.LuaAPI.plugin_automation(processor, index)
	list:add(Temporal.timepos_t(0), from, false, true)
	list:add(Temporal.timepos_t(math.floor(seconds * Session:nominal_sample_rate())), to, false, true)
	Session:save_state("")
elseif action == "export" then
	local file, name = arg[3], arg[4]
	assert(load_session(dir, "daw"), "cannot open the session in " .. dir)
	local processor = plugins_of_session()[1]
	if name then
		local parameter = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, parameter_index(processor, name))
		local control = processor:to_insert():to_automatable():automation_control(parameter, false)
		assert(not control:isnil(), name .. " has no automation")
		control:set_automation_state(ARDOUR.AutoState.Play)
	end
	local export = Session:simple_export()
	export:set_folder(ARDOUR.LuaAPI.build_filename(Session:path(), "export"))
	export:set_name(file)
	assert(export:set_preset(EXPORT_PRESET), "no export preset " .. EXPORT_PRESET)
	assert(export:run_export(), "the export failed")
else
	error("unknown action " .. tostring(action))
end
print("DONE")
