#include "options.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "models.h"
#include "numbers.h"

namespace uvclq73::ctl {
namespace {

constexpr uint32_t kMaxWatchSeconds = 24 * 60 * 60;

struct Failure {
  std::string text;
};

long long number(const std::string &what, const std::string &text, long long low, long long high) {
  long long value = 0;
  if (parseInteger(text, low, high, value)) return value;
  throw Failure{numberProblem(what, text, low, high)};
}

void parseOnly(const std::string &list, uvclq73::Switches &watched) {
  watched = uvclq73::Switches::none();
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string name =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // "zoom," or "" would watch less than was named, or nothing at all.
    if (name.empty())
      throw Failure{"--only: an empty kind in '" + list +
                    "' (zoom, focus, led, af-event, ae-event)"};
    const uvclq73::EventRow *found = nullptr;
    for (const uvclq73::EventRow &row : uvclq73::kEventRows)
      if (name == row.name) found = &row;
    if (found == nullptr)
      throw Failure{"--only: unknown kind '" + name + "' (zoom, focus, led, af-event, ae-event)"};
    watched.set(found->kind, true);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

struct CommandRow {
  const char *name;
  Command command;
  size_t arguments;
  Command withoutArguments;  // the read it names alone; Help: none
  bool takesJson;
};

constexpr CommandRow kCommands[] = {
    {"help", Command::Help, 0, Command::Help, false},
    {"models", Command::Models, 0, Command::Help, true},
    {"info", Command::Info, 0, Command::Help, true},
    {"serial", Command::ReadSerial, 0, Command::Help, true},
    {"user-active", Command::ReadUserActive, 0, Command::Help, true},
    {"led", Command::Led, 1, Command::ReadLed, true},
    {"af", Command::Af, 0, Command::Help, true},
    {"exposure", Command::Exposure, 2, Command::ReadExposure, true},
    {"sensor", Command::Sensor, 1, Command::Help, true},
    {"standby-time", Command::StandbyTime, 1, Command::ReadStandbyTime, true},
    {"setting", Command::Setting, 1, Command::Help, true},
    {"watch", Command::Watch, 0, Command::Help, true},
    {"check", Command::Check, 0, Command::Help, true},
    {"record", Command::Record, 0, Command::Help, false},
    // A narrated tour, for people.
    {"demo", Command::Demo, 0, Command::Help, false},
};

struct SensorRow {
  const char *name;
  SensorAction action;
};
constexpr SensorRow kSensorActions[] = {{"open", SensorAction::Open},
                                        {"close", SensorAction::Close},
                                        {"standby", SensorAction::Standby},
                                        {"resume", SensorAction::Resume}};

void parseCommandArguments(Options &o, const std::vector<std::string> &args) {
  switch (o.command) {
    case Command::Led:
      o.level = static_cast<int32_t>(number("LED level", args[0], 0, 6));
      break;
    case Command::Exposure:
      o.exposureValue = static_cast<int32_t>(number("exposure value", args[0], 0, INT32_MAX));
      if (args[1] == "manual")
        o.exposureMode = uvclq73::ExposureMode::Manual;
      else if (args[1] == "auto")
        o.exposureMode = uvclq73::ExposureMode::Auto;
      else
        throw Failure{"exposure mode '" + args[1] + "' is neither auto nor manual"};
      break;
    case Command::Sensor: {
      bool found = false;
      for (const SensorRow &row : kSensorActions)
        if (args[0] == row.name) {
          o.sensor = row.action;
          found = true;
        }
      if (!found)
        throw Failure{"sensor '" + args[0] + "': expected open, close, standby or resume"};
      break;
    }
    case Command::StandbyTime:
      o.standbyTime = static_cast<uint32_t>(number("standby time", args[0], 0, UINT32_MAX));
      break;
    case Command::Setting:
      o.setting = static_cast<int32_t>(number("setting mode", args[0], 1, 4));
      break;
    default:
      break;
  }
}

Options parse(int argc, char **argv) {
  Options o;
  std::vector<std::string> positional;
  bool haveUsb = false, haveModel = false, haveSeconds = false, haveOnly = false;
  bool haveVersion = false, haveRecordOption = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      positional.insert(positional.begin(), "help");
      continue;
    }
    if (arg == "--version") {
      haveVersion = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    std::string name = arg, value;
    bool hasValue = false;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    auto takeValue = [&]() {
      if (hasValue) return;
      if (i + 1 >= argc) throw Failure{name + " needs a value"};
      value = argv[++i];
    };
    if (name == "--json" && !hasValue) {
      o.json = true;
    } else if (name == "--usb") {
      takeValue();
      if (!parseUsbId(value, o.camera.usb))
        throw Failure{"malformed USB identity '" + value +
                      "' (expected VID:PID in hex, e.g. 04F2:A002)"};
      o.camera.kind = CameraChoice::kUsb;
      haveUsb = true;
    } else if (name == "--model") {
      takeValue();
      std::string why;
      if (!resolveModel(value, o.camera.selector, why)) throw Failure{why};
      o.camera.kind = CameraChoice::kModel;
      haveModel = true;
    } else if ((name == "--no-box" || name == "--box") && !hasValue) {
      const BoxPolicy policy = name == "--box" ? BoxPolicy::Show : BoxPolicy::Dismiss;
      if (o.boxes != BoxPolicy::Auto && o.boxes != policy)
        throw Failure{"--box and --no-box exclude each other"};
      o.boxes = policy;
    } else if (name == "--seconds") {
      takeValue();
      o.seconds = static_cast<uint32_t>(number("--seconds", value, 1, kMaxWatchSeconds));
      haveSeconds = true;
    } else if (name == "--only") {
      takeValue();
      parseOnly(value, o.watched);
      haveOnly = true;
    } else if (name == "--sensor" && !hasValue) {
      o.checkSensor = true;
    } else if (name == "--out" || name == "--recorder") {
      takeValue();
      (name == "--out" ? o.recording : o.recorder) = value;
      haveRecordOption = true;
    } else if (name == "--mask-serial" && !hasValue) {
      o.maskSerial = true;
      haveRecordOption = true;
    } else {
      throw Failure{"unknown option '" + arg + "'"};
    }
  }
  if (haveUsb && haveModel) throw Failure{"--usb and --model exclude each other"};
  if (haveVersion) {
    if (!positional.empty()) throw Failure{"--version takes no command"};
    o.command = Command::Version;
    return o;
  }
  if (positional.empty()) throw Failure{"no command given"};

  const CommandRow *row = nullptr;
  for (const CommandRow &r : kCommands)
    if (positional[0] == r.name) row = &r;
  if (row == nullptr) throw Failure{"unknown command '" + positional[0] + "'"};
  o.command = row->command;
  if (o.command == Command::Help) return o;

  std::vector<std::string> args(positional.begin() + 1, positional.end());
  if (args.empty() && row->withoutArguments != Command::Help) {
    o.command = row->withoutArguments;
  } else if (args.size() != row->arguments) {
    std::string takes = std::to_string(row->arguments) + " argument(s)";
    if (row->withoutArguments != Command::Help) takes = "0 (to read) or " + takes + " (to set)";
    throw Failure{std::string(row->name) + " takes " + takes + ", got " +
                  std::to_string(args.size())};
  }
  if (o.json && !row->takesJson)
    throw Failure{std::string("--json does not apply to ") + row->name};
  if ((haveSeconds || haveOnly) && o.command != Command::Watch)
    throw Failure{std::string("--seconds and --only apply to watch, not to ") + row->name};
  if (o.checkSensor && o.command != Command::Check && o.command != Command::Record)
    throw Failure{std::string("--sensor applies to check and record, not to ") + row->name};
  if (haveRecordOption && o.command != Command::Record)
    throw Failure{std::string("--out, --recorder and --mask-serial apply to record, not to ") +
                  row->name};
  if ((o.command == Command::Check || o.command == Command::Record) && o.boxes == BoxPolicy::Show)
    throw Failure{std::string(row->name) +
                  " dismisses every box and reports it: --box does not apply"};
  if ((haveUsb || haveModel) && o.command == Command::Models)
    throw Failure{"models opens no camera: --usb and --model do not apply"};
  parseCommandArguments(o, args);
  return o;
}

}  // namespace

ParseResult parseArguments(int argc, char **argv) {
  ParseResult result;
  try {
    result.options = parse(argc, argv);
    result.ok = true;
  } catch (const Failure &failure) {
    result.error = failure.text;
  }
  return result;
}

void printUsage(std::FILE *to) {
  std::fputs(
      "usage: lq73ctl [--usb VID:PID | --model NAME] [--no-box | --box] [--json] COMMAND [ARGS]\n"
      "       lq73ctl --version | --help\n"
      "\n"
      "Camera (default: the model of selector 0x3322):\n"
      "  --usb VID:PID       open by USB identity, hex (e.g. 04F2:A002)\n"
      "  --model NAME        verified open of a model: a code (e.g. LQ40) or a\n"
      "                      selector (e.g. 0x3322); see 'models'\n"
      "\n"
      "Error boxes: the text of every box the library raises goes to stderr\n"
      "('lq73ctl: box: TEXT').\n"
      "  --no-box            dismiss each box at once, so the call returns\n"
      "  --box               leave each box on screen until it is answered\n"
      "                      (default: --box when stdin is a console and there is\n"
      "                      a display, else --no-box)\n"
      "\n"
      "Output: --json prints JSON instead of text: one object, or with watch and\n"
      "models one object a line. Numbers are decimal, or hex after 0x.\n"
      "\n"
      "Commands:\n"
      "  info                           serial, LED, user-active, exposure, standby\n"
      "  serial | user-active           read one value\n"
      "  led [N]                        read, or set the LED level, 0..6\n"
      "  exposure [VALUE auto|manual]   read, or set exposure value and mode\n"
      "  standby-time [N]               read, or set the sensor's standby time\n"
      "  af                             trigger one auto-focus run\n"
      "  sensor open|close|standby|resume\n"
      "  setting 1..4                   choose a standard setting mode\n"
      "  watch [--seconds S] [--only K,..]\n"
      "                                 print the camera's change messages until\n"
      "                                 S seconds pass or Ctrl+C; K is zoom, focus,\n"
      "                                 led, af-event or ae-event\n"
      "  check [--sensor]               try every read, and every write it can\n"
      "                                 undo, and print a table of the results and\n"
      "                                 times; boxes are dismissed and reported;\n"
      "                                 --sensor adds the sensor's power actions\n"
      "  record [--sensor] [--out FILE] [--mask-serial] [--recorder DLL]\n"
      "                                 check through the recorder, which writes\n"
      "                                 every call to the camera into FILE (it holds\n"
      "                                 the serial unless --mask-serial), and put\n"
      "                                 the camera's library back: for a bug report\n"
      "  demo                           a short tour of the features\n"
      "  models                         the known models and their selectors\n"
      "  help                           this text\n"
      "\n"
      "Exit status: 0 success, 1 an operation failed, 2 bad usage.\n",
      to);
}

std::string describeCamera(const CameraChoice &camera) {
  char buf[96];
  if (camera.kind == CameraChoice::kUsb) {
    std::snprintf(buf, sizeof buf, "USB %04X:%04X", static_cast<unsigned>(camera.usb.vendor),
                  static_cast<unsigned>(camera.usb.product));
  } else {
    const uvclq73::ModelRow *m = uvclq73::findModel(camera.selector);
    std::snprintf(buf, sizeof buf, "model %s (selector 0x%04X, USB %04X:%04X)", m ? m->code : "?",
                  static_cast<unsigned>(camera.selector), static_cast<unsigned>(LQ73_VENDOR_ID),
                  static_cast<unsigned>(m ? m->product : 0));
  }
  return buf;
}

const char *sensorActionName(SensorAction action) {
  for (const SensorRow &row : kSensorActions)
    if (row.action == action) return row.name;
  return "?";
}

}  // namespace uvclq73::ctl
