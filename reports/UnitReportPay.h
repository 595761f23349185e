#pragma once
// The two printed documents of driver accounting on 80 mm paper: the payment receipt,
// whose labels the payment window fills, and the driver statement, which walks
// DM->QueryDriverHesab and prints the sums and balance phrase the statement window
// puts into its summary labels.
#include "reports/Report.h"

class TQRPay : public reports::Report {
public:
    TQRPay();

    reports::Band* TitleBand1;
    // Written by the caller before each preview.
    reports::Label* Title;     // the agency's title
    reports::Label* QRLabel9;  // payment number
    reports::Label* QRLabel10; // payment date
    reports::Label* QRLabel12; // driver's name
    reports::Label* QRLabel15; // amount with " ريال"
    // Captions.
    reports::Label* QRLabel8;
    reports::Label* QRLabel1;
    reports::Label* QRLabel2;
    reports::Label* QRLabel4;
    reports::Label* QRLabel7;
    reports::Label* QRLabel16;
    reports::Label* QRLabel17;
};

class TQR_DH : public reports::Report {
public:
    TQR_DH();

    reports::Band* PageHeaderBand1;
    reports::Band* DetailBand1;
    reports::Band* SummaryBand1;
    reports::Label* QRLabel1;
    reports::FieldBox* QRDBText5; // driver_id
    reports::FieldBox* QRDBText6; // driver_name
    reports::Label* QRLabel2;
    reports::Label* QRLabel3;
    reports::Label* QRLabel4;
    reports::Label* QRLabel5;
    reports::FieldBox* QRDBText2; // service_date
    reports::FieldBox* QRDBText3; // service_action
    reports::FieldBox* QRDBText4; // service_percent
    reports::FieldBox* QRDBText1; // driver_bes
    // Summary; QRLabel10, QRLabel6 and QRLabel11 are written by the statement window.
    reports::Label* QRLabel12;
    reports::Label* QRLabel10; // debit sum
    reports::Label* QRLabel6;  // credit sum
    reports::Label* QRLabel11; // balance phrase

protected:
    DataSet* dataSet() const override; // DM->QueryDriverHesab
};

// The program's instances, created at start-up.
extern TQRPay* QRPay;
extern TQR_DH* QR_DH;
