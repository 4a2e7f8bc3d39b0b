// The translation-engine settings and setup dialog join here.
export {};
