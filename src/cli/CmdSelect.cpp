// brovik-cli select: the fans of a processed run that meet a duty point, as a
// JSON list sorted by power (then noise); with --all the fans out of range or
// beyond a limit follow, each with its reason.
#include "Cli.h"
#include "model/NumberText.h"
#include "model/TreeKeys.h"
#include "selection/FanSelection.h"

namespace brovik::cli {
namespace {

double numberOption(const ParsedArgs& a, const std::string& key) {
    const std::string text = a.required(key);
    const auto value = parseDouble(text);
    if (!value) throw CliUsageError("--" + key + " \"" + text + "\" is not a number");
    return *value;
}

std::optional<double> limitOption(const ParsedArgs& a, const std::string& key) {
    if (!a.option(key)) return std::nullopt;
    return numberOption(a, key);
}

Value candidateJson(const Candidate& c, bool withReason) {
    const auto& p = c.properties;
    Map m;
    m.set("Family", c.family);
    m.set("Fan", c.fan);
    m.set(kInterpolationProperty, c.interpolationProperty());
    m.set("Value", c.value);
    m.set("Volume Flow", p[VolumeFlow]);
    m.set("Static Pressure", p[StaticPressure]);
    m.set("Total Pressure", p[TotalPressure]);
    m.set("Power", p[Power]);
    m.set("Total Efficiency", p[TotalEfficiency]);
    m.set("Static Efficiency", p[StaticEfficiency]);
    m.set("Noise", p[Noise]);
    m.set("Motor Efficiency", p[MotorEfficiency]);
    m.set("FEI", p[FanEnergyIndex]);
    m.set("In Range", c.inRange);
    if (withReason) m.set("Reason", c.reason);
    return Value(std::move(m));
}

int runSelect(const std::vector<std::string>& args) {
    ParsedArgs a = parseArgs(args, {"project", "run", "flow", "pressure", "pressure-kind", "max-noise", "max-power",
                                    "min-fei"},
                             {"all"});
    const bool all = a.flag("all");
    if (!a.positional.empty()) throw CliUsageError("unexpected argument \"" + a.positional.front() + "\"");
    DutyPoint duty;
    duty.flow = numberOption(a, "flow");
    duty.pressure = numberOption(a, "pressure");
    const std::string kind = a.option("pressure-kind").value_or("static");
    if (kind == "total")
        duty.kind = PressureKind::Total;
    else if (kind != "static")
        throw CliUsageError("--pressure-kind must be static or total");
    SelectionLimits limits;
    limits.minFEI = limitOption(a, "min-fei");
    limits.maxNoise = limitOption(a, "max-noise");
    limits.maxPower = limitOption(a, "max-power");

    const Value root = loadProjectOrFail(a.required("project"));
    Selection selection;
    try {
        selection = selectFans(root, a.required("run"), duty, limits);
    } catch (const SelectionError& e) {
        throw CliFailure(e.what());
    }
    List out;
    for (const Candidate& c : selection.candidates) out.push_back(candidateJson(c, false));
    if (all)
        for (const Candidate& c : selection.rejected) out.push_back(candidateJson(c, true));
    printJson(Value(std::move(out)));
    return 0;
}

}  // namespace
BROVIK_CLI_COMMAND(select, "select",
                   "select --project FILE.Brovik --run RUN --flow Q --pressure P [--pressure-kind static|total] "
                   "[--max-noise N] [--max-power W] [--min-fei F] [--all]",
                   runSelect);
BROVIK_CLI_HELP(select, "select", "the fans of a run that meet a duty point, as JSON",
                "Prints, as a JSON list, every processed fan of the run RUN that meets\n"
                "the duty point (flow Q against pressure P, in each fan's own units),\n"
                "least power first, equal power the quieter first; an empty list is\n"
                "a result. Blade-angle fans are interpolated between the lines around\n"
                "the point, speed fans scaled by the fan laws along the system curve.\n"
                "\n"
                "  --project FILE       the project file (- reads it from standard input)\n"
                "  --run RUN            a run under \"Processed Data\"\n"
                "  --flow Q             the volume flow, greater than 0\n"
                "  --pressure P         the pressure, at least 0\n"
                "  --pressure-kind K    static (the default) or total\n"
                "  --max-noise N        leave out fans louder than N\n"
                "  --max-power W        leave out fans drawing more than W\n"
                "  --min-fei F          leave out fans with an FEI below F\n"
                "  --all                also list the fans left out, each with a \"Reason\"\n");
}  // namespace brovik::cli
