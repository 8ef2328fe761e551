#pragma once
// Type data of the drives the program knows: the catalogue of installed type
// folders, the type.xml queries, and the loaders that turn a type's table
// and capacity files into the parameter model.
//
// The main window keeps hidden lists that these routines fill; they live
// here, in `MainData`, so that core code and tests reach them without a
// window. The start-up form keeps its own catalogue lists (`CatalogueLists`).

#include <QList>
#include <QString>
#include <QStringList>

namespace qvl {

// One installed type folder.
struct typeFolderInf {
    QString TypeForm;
    QString CpuVer;
    QString CpuNo;
    QString CpuRevText;
    QString CpuRev;
    QString Folder;
};

// The catalogue lists; the main window and the start-up form each have one.
struct CatalogueLists {
    QStringList I_TypeForm, I_TypeBase, I_TypeNo, I_AreaNo;
    QStringList I_CpuForm, I_CpuNo, I_CpuRev;
    QStringList I_CapaForm, I_CapaNo, I_CapaArea;
    QList<typeFolderInf> TypeFolderList;
    // The last [Options] DF read ("\dat" by default).
    QString DataRootName = QStringLiteral("\\dat");
};

// The main window's hidden buffers used by the type data routines.
struct TMainData : CatalogueLists {
    QStringList FileBuffer1;
    QStringList CapPara;
    QStringList CapParaR;
    QStringList ListBuff;
    QStringList ParaNoList, ParaValueList;
    // CPU labels and numbers of every type looked at (not cleared by the CPU list).
    QStringList I_CpuForm_M, I_CpuNo_M;
    // [Options] DF as the catalogue scan read it last.
    QString DataFolderName = QStringLiteral("\\dat");

    void reset() { *this = TMainData(); }
};

extern TMainData MainData;

} // namespace qvl
