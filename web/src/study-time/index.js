// Study-time counting joins here.
export {};
