// The small COM helpers of the pieces that use MSXML 6 (the schema step,
// the readers' XML parser): interface pointers and strings freed when
// they go, and VARIANT values.
#ifndef XSLVALIDATE_VERDICT_HOST_COM_SUPPORT_WIN32_H_
#define XSLVALIDATE_VERDICT_HOST_COM_SUPPORT_WIN32_H_

#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

#include "host/utf8.h"

// A COM interface pointer released when it goes.
template <class T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p)
      p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

// A BSTR freed when it goes: made from text, or given by a call.
struct ComText {
  BSTR b = nullptr;
  ComText() = default;
  explicit ComText(std::u16string_view text)
      : b(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                            static_cast<UINT>(text.size()))) {}
  ComText(const ComText&) = delete;
  ComText& operator=(const ComText&) = delete;
  ~ComText() { SysFreeString(b); }
  // The text as UTF-8; empty for none, or for text that is not UTF-16.
  std::string utf8() const {
    if (!b)
      return std::string();
    std::u16string text(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
    return toUtf8(text).value_or(std::string());
  }
};

inline VARIANT boolVariant(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

#endif  // XSLVALIDATE_VERDICT_HOST_COM_SUPPORT_WIN32_H_
