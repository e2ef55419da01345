// Looks shared by the sign-in view's forms.
import type { JSX } from 'solid-js';

export const headingStyle: JSX.CSSProperties = { 'font-size': '20px', 'font-weight': 700, margin: 0 };

export const introStyle: JSX.CSSProperties = {
  'font-size': '13px',
  color: 'var(--color-fg-secondary)',
  margin: '4px 0 24px',
};

export const errorLineStyle: JSX.CSSProperties = { 'font-size': '12px', color: 'var(--color-red)', margin: '10px 0 0' };

export const textButtonStyle: JSX.CSSProperties = {
  'margin-top': '20px',
  'font-size': '12px',
  color: 'var(--color-fg-muted)',
  'text-decoration': 'underline',
  background: 'none',
  border: 'none',
  cursor: 'pointer',
};
