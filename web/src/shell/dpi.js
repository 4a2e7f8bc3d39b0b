// Sizes and positions in logical pixels (device-independent) or physical
// pixels (as the window system counts them).
export class LogicalSize {
  type = "Logical";
  constructor(width, height) {
    this.width = width;
    this.height = height;
  }
  toPhysical(scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
  }
}

export class PhysicalSize {
  type = "Physical";
  constructor(width, height) {
    this.width = width;
    this.height = height;
  }
  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }
}

export class LogicalPosition {
  type = "Logical";
  constructor(x, y) {
    this.x = x;
    this.y = y;
  }
  toPhysical(scaleFactor) {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
  }
}

export class PhysicalPosition {
  type = "Physical";
  constructor(x, y) {
    this.x = x;
    this.y = y;
  }
  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }
}
