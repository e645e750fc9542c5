// SPDX-License-Identifier: GPL-3.0-or-later
// brovik-cli select: the fans of a processed run that meet a duty point, as a
// JSON list sorted by power (then noise); with --all the fans out of range or
// beyond a limit follow, each with its reason.
#include "SelectArgs.h"
#include "Cli.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "selection/FanSelection.h"

namespace brovik::cli {
namespace {

Value candidateJson(const Candidate& c, const CustomerUnits& units, bool withReason) {
    const auto p = shownProperties(c, units);
    const auto names = shownUnitNames(c.units, units);
    Map m;
    m.set("Family", c.family);
    m.set("Fan", c.fan);
    m.set(kInterpolationProperty, c.interpolationProperty());
    m.set("Value", c.value);
    static constexpr std::pair<const char*, int> kShown[] = {
        {"Volume Flow", VolumeFlow},           {"Static Pressure", StaticPressure},
        {"Total Pressure", TotalPressure},     {"Power", Power},
        {"Total Efficiency", TotalEfficiency}, {"Static Efficiency", StaticEfficiency},
        {"Noise", Noise},                      {"Motor Efficiency", MotorEfficiency},
        {"FEI", FanEnergyIndex}};
    Map unitMap;
    for (const auto& [key, property] : kShown) {
        m.set(key, p[static_cast<std::size_t>(property)]);
        unitMap.set(key, names[static_cast<std::size_t>(property)]);
    }
    m.set("Density", c.density());
    unitMap.set("Density", c.units == "Imperial" ? "lb/ft3" : "kg/m3");
    m.set("Units", Value(std::move(unitMap)));
    m.set("In Range", c.inRange);
    if (withReason) m.set("Reason", c.reason);
    return Value(std::move(m));
}

int runSelect(const std::vector<std::string>& given) {
    // --all is a flag; every other option takes a value.
    std::vector<std::string> args;
    bool all = false;
    for (const std::string& arg : given) {
        if (arg == "--all")
            all = true;
        else
            args.push_back(arg);
    }
    std::vector<std::string> names{"project", "run"};
    for (const char* option : kDutyOptions) names.emplace_back(option);
    for (const char* option : kLimitOptions) names.emplace_back(option);
    ParsedArgs a = parseArgs(args, names);
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    const SelectionLimits limits = limitsFromArgs(a);
    DutyPoint duty = dutyFromArgs(a);

    const Value root = loadProjectOrFail(a.required("project"));
    const std::string run = a.required("run");
    duty.densityRatio = densityRatioFromArgs(a, root, run);
    Selection selection;
    try {
        selection = selectFans(root, run, duty, limits);
    } catch (const SelectionError& e) {
        throw CliFailure(e.what());
    }
    List out;
    for (const Candidate& c : selection.candidates) out.push_back(candidateJson(c, duty.units, false));
    if (all)
        for (const Candidate& c : selection.rejected) out.push_back(candidateJson(c, duty.units, true));
    printJson(Value(std::move(out)));
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(select, "select",
                   "select --project FILE.Brovik --run RUN --flow Q --pressure P [--pressure-kind static|total] "
                   "[--density RHO | --altitude H --temperature T] [--flow-unit U] [--pressure-unit U] "
                   "[--power-unit U] [--max-noise N] [--max-power W] [--min-fei F] [--max-speed RPM] "
                   "[--max-tip-speed V] [--stall-margin PCT] [--all]",
                   runSelect);
BROVIK_CLI_HELP(select, "select", "the fans of a run that meet a duty point, as JSON",
                "Prints, as a JSON list, every processed fan of the run RUN that meets\n"
                "the duty point (flow Q against pressure P, in each fan's own units\n"
                "unless unit options name others), least power first, equal power the\n"
                "quieter first; an empty list is a result. Blade-angle fans are\n"
                "interpolated between the lines around the point, speed fans scaled by\n"
                "the fan laws along the system curve. Each result names its \"Units\"\n"
                "and the site air \"Density\" it is rated at.\n"
                "\n"
                "  --project FILE       the project file (- reads it from standard input)\n"
                "  --run RUN            a run under \"Processed Data\"\n"
                "  --flow Q             the volume flow, greater than 0\n"
                "  --pressure P         the pressure, at least 0\n"
                "  --pressure-kind K    static (the default) or total\n"
                "  --density RHO        site air density (kg/m3 for a Metric run, lb/ft3\n"
                "                       for an Imperial one); standard air without it\n"
                "  --altitude H         site altitude (m or ft) and, with it,\n"
                "  --temperature T      air temperature (degC or degF): the density by\n"
                "                       the standard atmosphere\n"
                "  --flow-unit U        m3/s, m3/h, l/s or CFM for Q and the results\n"
                "  --pressure-unit U    Pa, kPa, mm w.g. or in.w.g. for P and the results\n"
                "  --power-unit U       kW, W or HP for the results and --max-power\n"
                "  --max-noise N        leave out fans louder than N\n"
                "  --max-power W        leave out fans drawing more than W\n"
                "  --min-fei F          leave out fans with an FEI below F\n"
                "  --max-speed RPM      leave out fans running faster (a blade-angle fan at\n"
                "                       its measured speed)\n"
                "  --max-tip-speed V    leave out fans whose tip speed pi D n / 60 (the\n"
                "                       fan's Diameter) exceeds V: m/s, or ft/min Imperial\n"
                "  --stall-margin PCT   leave out fans whose duty flow lies less than PCT %\n"
                "                       right of the pressure peak of their curve\n"
                "  --all                also list the fans left out, each with a \"Reason\"\n");
}  // namespace brovik::cli
