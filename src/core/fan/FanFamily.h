// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// fanFamily: one import of a fan family from a lab workbook, and the motor
// efficiency and fan energy index of its lines (fan/MotorModel.h holds the
// models themselves).
//
// A fanFamily lives for one operation: made from an import arguments record,
// opened, read, and dropped once its family record has been taken.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fan/MotorModel.h"
#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

namespace workbook::read {
class Workbook;
}

// The workbook cannot be opened or read as a workbook (a worksheet the
// reader refuses too); what() is the cause.
struct WorkbookOpenError : Error {
    using Error::Error;
};
// A data failure of readExcelData; what() is the message the user sees.
struct ImportDataError : Error {
    using Error::Error;
};

// Called after each fan worksheet with (done, total).
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

class fanFamily {
public:
    // Takes an import arguments record (a map). Missing keys take their
    // defaults; the workbook is not opened here.
    explicit fanFamily(const Map& arguments);
    explicit fanFamily(const Value& arguments);
    ~fanFamily();
    fanFamily(const fanFamily&) = delete;
    fanFamily& operator=(const fanFamily&) = delete;

    // Opens the workbook named by "File Name"; worksheets load only when read.
    // Throws WorkbookOpenError.
    void openFanFile();
    // All worksheet names in workbook order, without the keyword sheet.
    std::vector<std::string> readFanNames() const;
    // Reads every chosen worksheet into the family record and derives the
    // missing quantities, the worksheets spread over the cores. Throws
    // ImportDataError with the user's message (the first failing worksheet
    // in workbook order, as a reading one by one would meet it).
    void readExcelData(const ImportProgress& progress = {});
    // The value stored for key on the keyword sheet, or nullopt.
    std::optional<Value> findKeyWord(std::string_view key) const;

    // The family's choices for the motor and reference-fan models.
    MotorInputs motorInputs() const;
    // Motor efficiency (a fraction) of every point of a line (points x 9).
    std::vector<double> motorEfficency(const NumArray& line) const;
    // Fan energy index of every point of a line (points x 9).
    std::vector<double> FEI(const NumArray& line) const;

    // Derives the missing columns of one line in place (velocity pressure,
    // pressures, efficiencies, power, motor efficiency, FEI, percent scaling).
    // given[i] tells whether property i came from the workbook.
    void deriveLine(NumArray& line, const std::vector<bool>& given) const;

    // The family record under construction.
    const Map& data() const { return data_; }
    Map takeData() { return std::move(data_); }

    // Arguments as read.
    std::string fileName;
    std::string units;
    std::vector<long long> configuration;
    std::vector<long long> interpolValues;
    long long PropID = -1;
    std::string drive;
    std::string supply;
    std::string interpolProp;
    long long FEIBase = 1;
    std::string RPM;
    double Diameter = 0.0;
    // Outlet area in square metres.
    double fanSize = 0.0;

private:
    // One fan worksheet as its family entry. Reads only what the arguments
    // and the workbook give, so fans can be read on several threads at once.
    Map readFan(const std::string& sheetName, std::size_t sheetIndex) const;

    Map data_;
    Value feiBaseValue_;
    Value diameterValue_;
    std::unique_ptr<workbook::read::Workbook> book_;
};

// The name of the keyword sheet.
inline constexpr const char* kKeywordSheet = "Brovik";

}  // namespace brovik
