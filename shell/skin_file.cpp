#include "shell/skin_file.h"

#include <wincodec.h>

namespace {

// mingw-w64's headers, like Windows 7's SDK, give the plain name
// CLSID_WICImagingFactory to the version-1 factory; later SDKs give it to
// version 2, which Windows 7 lacks. Named by its version, it is the one
// every system from 7 on has, whichever headers build the program.
const CLSID& VersionOneImagingFactory = CLSID_WICImagingFactory1;

constexpr WORD RawDataResourceType = 10;  // RT_RCDATA, whichever character width the headers default to
constexpr UINT BytesPerPixel = 4;         // 32-bit BGR, as a SkinImage holds its pixels

// Made by the first read and kept for the life of the process: making it
// (loading the codecs) costs several times a decode.
IWICImagingFactory* Factory = nullptr;

template <typename Interface>
void release(Interface* object) {
    if (object) object->Release();
}

bool makeFactory() {
    if (Factory) return true;
    return SUCCEEDED(CoCreateInstance(VersionOneImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&Factory)));
}

// The resource's bytes, which live as long as the program's image.
bool findResource(HINSTANCE program, int resource, BYTE** bytes, DWORD* size) {
    const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(RawDataResourceType));
    const HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    *bytes = loaded ? static_cast<BYTE*>(LockResource(loaded)) : nullptr;
    *size = found ? SizeofResource(program, found) : 0;
    return *bytes && *size;
}

// Decodes the first frame of the file in bytes, converted to 32-bit BGR,
// straight into pixels.
bool decode(BYTE* bytes, DWORD size, uint32_t* pixels, size_t capacity, SkinImage* skin) {
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0, height = 0;
    bool read = SUCCEEDED(Factory->CreateStream(&stream)) && SUCCEEDED(stream->InitializeFromMemory(bytes, size)) &&
                SUCCEEDED(
                    Factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
                SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 &&
                height > 0 && static_cast<size_t>(width) * height <= capacity &&
                SUCCEEDED(Factory->CreateFormatConverter(&converter)) &&
                SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr,
                                                0.0, WICBitmapPaletteTypeCustom)) &&
                SUCCEEDED(converter->CopyPixels(nullptr, width * BytesPerPixel, width * height * BytesPerPixel,
                                                reinterpret_cast<BYTE*>(pixels)));
    release(converter);
    release(frame);
    release(decoder);
    release(stream);
    if (read) *skin = {pixels, static_cast<int>(width), static_cast<int>(height)};
    return read;
}

}  // namespace

bool readSkinFile(HINSTANCE program, int resource, uint32_t* pixels, size_t capacity, SkinImage* skin) {
    BYTE* bytes = nullptr;
    DWORD size = 0;
    return findResource(program, resource, &bytes, &size) && makeFactory() &&
           decode(bytes, size, pixels, capacity, skin);
}
