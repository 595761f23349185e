#pragma once
// The two printed documents of services on 80 mm paper: the service receipt, whose
// value labels the service window fills before each preview, and the service list,
// which walks DM->QueryViewService as the service browser last left it.
#include "reports/Report.h"

class TQRService : public reports::Report {
public:
    TQRService();

    reports::Band* TitleBand1;
    // Value labels, written by the caller before each preview.
    reports::Label* Title;     // the agency's title
    reports::Label* QRLabel19; // the agency's address
    reports::Label* QRLabel20; // the agency's phones
    reports::Label* QRLabel9;  // service number
    reports::Label* QRLabel10; // service date
    reports::Label* QRLabel11; // time of printing
    reports::Label* QRLabel23; // subscriber number and name
    reports::Label* QRLabel12; // driver code and name
    reports::Label* QRLabel13; // origin
    reports::Label* QRLabel14; // destination
    reports::Label* QRLabel15; // amount with " ريال"
    // Captions.
    reports::Label* QRLabel21;
    reports::Label* QRLabel22;
    reports::Label* QRLabel8;
    reports::Label* QRLabel1;
    reports::Label* QRLabel2;
    reports::Label* QRLabel3;
    reports::Label* QRLabel24;
    reports::Label* QRLabel4;
    reports::Label* QRLabel5;
    reports::Label* QRLabel6;
    reports::Label* QRLabel7;
    reports::Label* QRLabel16;
    reports::Label* QRLabel17;
    reports::Label* QRLabel18;
};

class TQRservice2 : public reports::Report {
public:
    TQRservice2();

    reports::Band* TitleBand1;
    reports::Band* DetailBand1;
    reports::Label* QRLabel1;
    reports::Label* QRLabel2;
    reports::Label* QRLabel3;
    reports::Label* QRLabel4;
    reports::Label* QRLabel5;
    reports::Label* QRLabel6;
    reports::FieldBox* QRDBText5; // id
    reports::FieldBox* QRDBText6; // service_date
    reports::FieldBox* QRDBText7; // service_moeny
    reports::FieldBox* QRDBText2; // driver_id
    reports::FieldBox* QRDBText4; // driver_name
    reports::FieldBox* QRDBText1; // acount_id
    reports::FieldBox* QRDBText3; // acount_name
    reports::FieldBox* QRDBText8; // service_target_add

protected:
    DataSet* dataSet() const override; // DM->QueryViewService
};

// The program's instances, created at start-up.
extern TQRService* QRService;
extern TQRservice2* QRservice2;
