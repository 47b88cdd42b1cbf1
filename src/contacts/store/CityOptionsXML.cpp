/*
 * Turns the region directory's XML into a tree of collections and back. Reading is one forward
 * pass: Read finds the root, then the method for each level adds an item, takes its attributes and
 * descends through Children, all of them moving the same stream. A failure throws from whatever
 * depth it is met at, and the partly built tree is freed. Writing walks the tree in nested loops
 * of the same shape. Content the reader skips is not kept, so reading and then writing a document
 * drops it.
 */
#include "contacts/store/CityOptionsXML.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Good for one document and one call of Read, since the stream only moves forward.
class TReader {
public:
    TReader(const QByteArray& data, const QString& fileName) : FXml(data), FFileName(fileName) {}

    std::unique_ptr<TXMLCountrysType> Read()
    {
        auto countrys = std::make_unique<TXMLCountrysType>();
        bool root = false;
        while (!FXml.atEnd()) {
            const QXmlStreamReader::TokenType token = FXml.readNext();
            // The DTD comes before the root element, so a document with entities of its own is
            // refused before any of them can be expanded into the tree. A DTD without entities
            // passes.
            if (token == QXmlStreamReader::DTD && !FXml.entityDeclarations().isEmpty())
                Fail(QStringLiteral("declares entities"));
            if (token != QXmlStreamReader::StartElement)
                continue;
            // ReadCountrys consumes the root through its end tag, so this loop meets top-level
            // elements only. The name is compared with case: "countrys" is refused.
            if (root || FXml.name() != u"Countrys")
                Fail(QStringLiteral("has the root element %1 instead of Countrys").arg(FXml.name()));
            root = true;
            ReadCountrys(*countrys);
        }
        // atEnd also turns true after an error, so malformed text before or after the root ends
        // the loop quietly and shows only here.
        if (FXml.hasError())
            Fail(FXml.errorString());
        if (!root)
            Fail(QStringLiteral("has no root element"));
        return countrys;
    }

private:
    // The position reported is where the stream stands now, just behind the last token read, so
    // call this before reading on.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw ECityOptionsXMLError(QStringLiteral("The region directory %1, line %2, column %3: %4")
                                       .arg(FFileName)
                                       .arg(FXml.lineNumber())
                                       .arg(FXml.columnNumber())
                                       .arg(what));
    }

    // Works only while the stream stands on the start tag, so callers take the attributes before
    // they descend with Children.
    QString Attribute(QLatin1StringView name) const { return FXml.attributes().value(name).toString(); }

    // Calls item(element name) for each child element; what item does not
    // take is skipped whole.
    template <typename F>
    void Children(F&& item)
    {
        // Ends at the parent's end tag. An item that answers true must have consumed its element
        // through the end tag; otherwise the next step would go down into that element instead of
        // on to its sibling.
        while (FXml.readNextStartElement())
            if (!item(FXml.name()))
                FXml.skipCurrentElement();
        // The loop stops on an error as it does at the end tag; this tells the two apart.
        if (FXml.hasError())
            Fail(FXml.errorString());
    }

    void ReadCountrys(TXMLCountrysType& countrys)
    {
        Children([&](QStringView name) {
            if (name != u"Country")
                return false;
            TXMLCountryType& country = countrys.Add();
            country.CountryName = Attribute(QLatin1StringView("CountryName"));
            Children([&](QStringView child) {
                if (child != u"Provinces")
                    return false;
                // A repeated Provinces element adds to the same list: one with 2 provinces and
                // another with 3 give a single list of 5. An empty element still creates the list.
                // The levels below do the same.
                ReadProvinces(country.Provinces());
                return true;
            });
            return true;
        });
    }

    void ReadProvinces(TXMLProvincesType& provinces)
    {
        Children([&](QStringView name) {
            if (name != u"Province")
                return false;
            TXMLProvinceType& province = provinces.Add();
            province.ProvinceName = Attribute(QLatin1StringView("ProvinceName"));
            Children([&](QStringView child) {
                if (child != u"Citys")
                    return false;
                ReadCitys(province.Citys());
                return true;
            });
            return true;
        });
    }

    void ReadCitys(TXMLCitysType& citys)
    {
        Children([&](QStringView name) {
            if (name != u"City")
                return false;
            TXMLCityType& city = citys.Add();
            city.CityName = Attribute(QLatin1StringView("CityName"));
            Children([&](QStringView child) {
                if (child != u"Countys")
                    return false;
                ReadCountys(city.Countys());
                return true;
            });
            return true;
        });
    }

    void ReadCountys(TXMLCountysType& countys)
    {
        Children([&](QStringView name) {
            if (name != u"County")
                return false;
            TXMLCountyType& county = countys.Add();
            county.CountyName = Attribute(QLatin1StringView("CountyName"));
            county.PostCode = Attribute(QLatin1StringView("PostCode"));
            // No Children call runs here to consume the element, so it is skipped to its end tag
            // by hand.
            FXml.skipCurrentElement();
            return true;
        });
    }

    QXmlStreamReader FXml;
    QString FFileName;
};

} // namespace

std::unique_ptr<TXMLCountrysType> ReadCityOptionsXML(const QByteArray& AData, const QString& AFileName)
{
    return TReader(AData, AFileName).Read();
}

QByteArray WriteCityOptionsXML(const TXMLCountrysType& ACountrys)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("Countrys"));
    for (int c = 0; c < ACountrys.Count(); ++c) {
        const TXMLCountryType& country = ACountrys[c];
        xml.writeStartElement(QStringLiteral("Country"));
        xml.writeAttribute(QStringLiteral("CountryName"), country.CountryName);
        // The Find methods keep the tree unchanged: a list that exists but is empty is written as
        // an empty element, one never created is not written.
        if (const TXMLProvincesType* provinces = country.FindProvinces()) {
            xml.writeStartElement(QStringLiteral("Provinces"));
            for (int p = 0; p < provinces->Count(); ++p) {
                const TXMLProvinceType& province = (*provinces)[p];
                xml.writeStartElement(QStringLiteral("Province"));
                xml.writeAttribute(QStringLiteral("ProvinceName"), province.ProvinceName);
                if (const TXMLCitysType* citys = province.FindCitys()) {
                    xml.writeStartElement(QStringLiteral("Citys"));
                    for (int i = 0; i < citys->Count(); ++i) {
                        const TXMLCityType& city = (*citys)[i];
                        xml.writeStartElement(QStringLiteral("City"));
                        xml.writeAttribute(QStringLiteral("CityName"), city.CityName);
                        if (const TXMLCountysType* countys = city.FindCountys()) {
                            xml.writeStartElement(QStringLiteral("Countys"));
                            for (int k = 0; k < countys->Count(); ++k) {
                                // The tag stays open for the attributes that follow and closes
                                // itself with the next write, so it has no writeEndElement.
                                xml.writeEmptyElement(QStringLiteral("County"));
                                xml.writeAttribute(QStringLiteral("CountyName"), (*countys)[k].CountyName);
                                // Written even when empty: a county read without a PostCode comes
                                // back with PostCode="".
                                xml.writeAttribute(QStringLiteral("PostCode"), (*countys)[k].PostCode);
                            }
                            xml.writeEndElement(); // Countys
                        }
                        xml.writeEndElement(); // City
                    }
                    xml.writeEndElement(); // Citys
                }
                xml.writeEndElement(); // Province
            }
            xml.writeEndElement(); // Provinces
        }
        xml.writeEndElement(); // Country
    }
    xml.writeEndElement(); // Countrys
    xml.writeEndDocument();
    return bytes;
}
